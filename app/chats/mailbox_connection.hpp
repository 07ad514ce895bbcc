// One connection attempt of one mailbox: finding the organisation's service
// for it, asking what the organisation offers the address, signing it in and,
// for chats, logging the chat client in and starting its sync. At most one
// attempt per mailbox runs at a time. What a caller makes of the outcome
// (status, skips, retries) is connect_all.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

#include "app/chats/chat_state.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::chats {

struct ConnectOutcome {
    enum class Kind { Connected, OrgOnly, Skipped };
    Kind kind = Kind::Connected;
    std::string reason;  // why a skipped mailbox cannot have chats

    bool operator==(const ConnectOutcome&) const = default;
};

// `base`: the service to use; blank lets the attempt find it (the mailbox's
// organisation session, the mail domain, then the configured server).
// `with_chats` false signs the mailbox in to its organisation only and reports
// no progress. A second attempt for a mailbox while one runs fails at once
// with "подключение уже идёт".
boost::asio::awaitable<Result<ConnectOutcome>> connect_mailbox_once(shell::AppHandle app,
                                                                    mail::AccountSummary account, std::string base,
                                                                    bool with_chats);

// What a mailbox's chat client calls when its session runs out: a new
// connection attempt in the background.
std::function<void()> relogin_of(shell::AppHandle app, std::string account_id);

// The connected mailbox whose client should serve an address: one whose
// organisation lists the address's domain, else one with any internal list,
// else any connected one; none connected is a chat error.
Result<std::string> chat_mailbox_for_address(const ChatState& cs, std::string_view address);

}  // namespace vrk::chats
