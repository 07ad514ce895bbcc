// Opening one signed-in IMAP session: name resolution, TCP, TLS from the first
// byte, the greeting, and the sign-in by password (LOGIN) or OAuth access token
// (AUTHENTICATE XOAUTH2); and the user's texts for what goes wrong on the way.
// Connection limits and retries belong to the callers, which also set the deadline.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/error/result.hpp"
#include "core/mail/imap/client.hpp"
#include "core/mail/imap/connection_semaphore.hpp"
#include "core/mail/imap/failure.hpp"

namespace vrk::mail {

// The credential of one sign-in.
struct ImapAuth {
    struct Password {
        std::string password;  // sent with LOGIN
    };
    struct Bearer {
        std::string access_token;  // sent with AUTHENTICATE XOAUTH2
    };
    std::variant<Password, Bearer> form;

    ImapAuth(Password password) : form(std::move(password)) {}
    ImapAuth(Bearer bearer) : form(std::move(bearer)) {}
};

// A signed-in session over its own TLS connection. Owned by one task at a
// time; dropping it closes the connection and then gives back the place it
// holds under its identity's connection semaphore (connection_semaphore.hpp).
class ImapSession {
public:
    explicit ImapSession(std::unique_ptr<imap::Client> client) : client_(std::move(client)) {}
    imap::Client& client() { return *client_; }

    void hold(ConnectionPermit permit) { permit_ = std::move(permit); }
    bool holds_permit() const { return permit_.held(); }

private:
    ConnectionPermit permit_;  // declared first, so it is returned after the connection is closed
    std::unique_ptr<imap::Client> client_;
};

// Opens and signs in one connection. Name resolution, TCP and TLS failures are
// of the input-output kind; everything else is of the IMAP kind, the sign-in's
// through imap_error_text. Sets no deadline: callers wrap it in timed_step.
boost::asio::awaitable<Result<ImapSession>> imap_open_session(std::string host, std::uint16_t port, std::string login,
                                                              ImapAuth auth);

// Whether the signed-in server offers the capability. Many servers announce
// only part of their capabilities before the sign-in, so an absent one is
// asked for once more with CAPABILITY before the answer is no; a refused
// CAPABILITY is the failure's user text (imap_error_text). No deadline of its own.
boost::asio::awaitable<Result<bool>> offers_capability(ImapSession& session, std::string name);

// The TLS client configuration of one IMAP connection, made afresh per call.
Result<std::shared_ptr<boost::asio::ssl::context>> imap_tls_config();

// The user's text for a failure of the IMAP client, always of the IMAP kind:
// a fixed explanation for a server's connection limit and for Gmail's daily
// download limit, the client's own text otherwise.
CoreError imap_error_text(imap::Failure failure);

// The two fixed texts; the retrying connection compares errors with the first byte for byte.
inline constexpr std::string_view kTooManyConnectionsText =
    "почтовый сервис пускает к ящику не больше 15 одновременных подключений, и сейчас они заняты: "
    "«Ворна Кордант» на компьютере и в вебе (до 3 каждая), Почта на Mac и iPhone, другие почтовые программы. "
    "Закройте лишние и подождите 10–15 минут — сервис освобождает их соединения не сразу; я попробую ещё раз сам";
inline constexpr std::string_view kGmailDailyLimitText =
    "Gmail на сутки ограничил загрузку почты по IMAP: за день скачано больше 2,5 ГБ (так бывает при первой "
    "загрузке большого ящика). Письма начнут приходить снова через сутки, делать ничего не нужно";

}  // namespace vrk::mail
