// Getting a signed-in session for a mailbox: a place under the identity's
// connection limit, then the opening under the step "подключение"; the retry
// when the mail service refuses for too many connections; the route from a
// folder key (shared boxes included) to login and folder; the password check;
// and LOGOUT. What is done on a session is the folder, listing and move code's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::mail {

// "все <N> подключений к ящику заняты загрузкой — ждал <seconds> с, timeout"
CoreError permits_busy_error(std::size_t permits, std::uint64_t seconds);

// Waits up to 90 s for a place under the (host, login) limit, then opens and
// signs in under the step "подключение" of 40 s. A failure returns the place
// at once. No retry.
boost::asio::awaitable<Result<ImapSession>> imap_connect(std::string host, std::uint16_t port, std::string login,
                                                         ImapAuth auth, ImapPace pace = {});

// imap_connect, tried again after 20, 40 and 60 s while the service refuses
// with its too-many-connections answer; any other failure is returned at once.
boost::asio::awaitable<Result<ImapSession>> connect_limited(std::string host, std::uint16_t port, std::string login,
                                                            ImapAuth auth, ImapPace pace = {});

// Where a folder key leads: the server, the login to use and the folder's name
// on that connection. A key "@shared:<box>/<path>" names a shared box's folder:
// Yandex opens the box under a login of its own; other providers reach it
// through the owner's login, below the shared root (the path's first two segments).
struct FolderRoute {
    std::string host;
    std::uint16_t port = 0;
    std::string login;
    std::string folder;
    std::optional<std::string> shared_root;
};
Result<FolderRoute> route_folder(std::string_view folder_key, std::string_view address, MailProvider provider);

struct FolderSession {
    ImapSession session;
    std::string folder;  // the name to SELECT on this session
    std::optional<std::string> shared_root;
};

// A session for a folder key, opened with connect_limited.
boost::asio::awaitable<Result<FolderSession>> connect_for_folder(std::string folder_key, std::string address,
                                                                 ImapAuth auth, MailProvider provider,
                                                                 ImapPace pace = {});

// Whether the mailbox accepts its sign-in; tried again after 10 and 20 s while
// the service refuses for too many connections. Logs out when it got in.
boost::asio::awaitable<Status> verify_mailbox_login(std::string address, ImapAuth auth, MailProvider provider,
                                                    ImapPace pace = {});

// Sends LOGOUT and ignores the outcome. Bounded by a short deadline of its own:
// a server that never answers must not keep the session, and its place, forever.
boost::asio::awaitable<void> imap_logout(ImapSession& session, ImapPace pace = {});

// Waits the given number of (injectable) seconds.
boost::asio::awaitable<void> pause_seconds(std::uint64_t seconds, DeadlineSecond second);

}  // namespace vrk::mail
