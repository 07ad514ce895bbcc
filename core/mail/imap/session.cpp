// The XOAUTH2 exchange: the initial response goes with the command when the
// server offers SASL-IR, else in answer to its first continuation request. A
// refused token brings a continuation carrying the server's JSON error; the
// mechanism expects an empty line back, after which the server sends its NO.
#include "core/mail/imap/session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/mail/imap/timed_step.hpp"
#include "core/mail/oauth/xoauth2.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/net/tls_client.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using imap::Failure;
using imap::Outcome;

constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveIntervalSeconds = 10;

asio::awaitable<Outcome<void>> sign_in_with_password(imap::Client& client, const std::string& login,
                                                     const std::string& password) {
    auto reply = co_await client.run(imap::Command("LOGIN").string(login).secret(password));
    if (!reply) co_return std::move(reply).failure();
    co_return Outcome<void>{};
}

asio::awaitable<Outcome<void>> sign_in_with_token(imap::Client& client, const std::string& login,
                                                  const std::string& token) {
    // Both fields are checked before anything is sent. XOAUTH2 separates its parts with the byte
    // \x01, so one inside the login or token would shift the boundaries. The unconditional value()
    // below relies on these checks having passed.
    for (const auto* field : {&login, &token}) {
        if (!xoauth2_field_allowed(*field)) co_return Failure::validate("invalid character in input: '\\x01'");
        if (auto checked = imap::check_sendable(*field); !checked) co_return checked;
    }
    const std::string initial = xoauth2_initial_response(login, token).value();
    const bool initial_with_command = client.has_capability("SASL-IR");

    imap::Command command("AUTHENTICATE");
    command.atom("XOAUTH2");
    if (initial_with_command) command.secret_atom(initial);
    bool initial_sent = initial_with_command;
    // The closure keeps its own copy of the flag, hence mutable. Without SASL-IR the first call
    // sends the initial response and later calls the empty line. With SASL-IR the flag starts
    // true, so even the first continuation is taken as a refusal and gets the empty line.
    auto answer = [initial, initial_sent](const imap::Response&) mutable -> Outcome<imap::ContinuationLine> {
        if (!initial_sent) {
            initial_sent = true;
            return imap::ContinuationLine{initial, std::string(imap::kHiddenInTrace)};
        }
        return imap::ContinuationLine{"", "(пустая строка в ответ на отказ)"};
    };
    auto reply = co_await client.run(command, answer);
    if (!reply) co_return std::move(reply).failure();
    co_return Outcome<void>{};
}

}  // namespace

CoreError step_timeout_error(const std::string& step, std::uint64_t seconds) {
    return CoreError::imap("сервер не отвечает (" + step + ") — timeout " + std::to_string(seconds) + " с");
}

// The name is taken by value because it is read again after the co_await, when a caller's
// temporary could be gone.
asio::awaitable<Result<bool>> offers_capability(ImapSession& session, std::string name) {
    imap::Client& client = session.client();
    if (client.has_capability(name)) co_return true;
    auto reply = co_await client.run(imap::Command("CAPABILITY"));
    if (!reply) co_return imap_error_text(std::move(reply).failure());
    // The reply itself is not examined here: this second lookup relies on the client having
    // recorded the announced capabilities while the command ran.
    co_return client.has_capability(name);
}

Result<std::shared_ptr<asio::ssl::context>> imap_tls_config() {
    auto context = net::make_tls_client_context();
    // Only the detail text is carried over, so the failure comes out as the IMAP kind whatever it
    // was before.
    if (!context) return CoreError::imap(context.error().detail());
    return std::move(context).value();
}

// Phrases are searched in a lowercased copy, so the server's capitalisation does not matter, while
// a text that matches none is returned as it came.
CoreError imap_error_text(imap::Failure failure) {
    std::string shown = failure.text();
    const std::string lowered = text::to_lower(shown);
    if (lowered.find("too many simultaneous connections") != std::string::npos ||
        lowered.find("too many connections") != std::string::npos)
        return CoreError::imap(std::string(kTooManyConnectionsText));
    if (lowered.find("exceeded bandwidth limits") != std::string::npos)
        return CoreError::imap(std::string(kGmailDailyLimitText));
    return CoreError::imap(std::move(shown));
}

// The steps build on each other: socket, TLS stream, client, session. Each is owned by a local
// until it is moved into the next, so an early co_return or a cancelled step destroys the current
// owner and closes the connection with it.
asio::awaitable<Result<ImapSession>> imap_open_session(std::string host, std::uint16_t port, std::string login,
                                                       ImapAuth auth) {
    auto socket = co_await net::connect_tcp(host, port);
    if (!socket) co_return std::move(socket).error();
    net::enable_keep_alive(*socket, kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds);
    // Commands are short lines answered one by one; waiting to coalesce them only adds delay.
    boost::system::error_code ignored;
    // The overload with an error code does not throw; a refused option costs only some delay, so
    // the sign-in goes on.
    socket->set_option(asio::ip::tcp::no_delay(true), ignored);

    // Checked only after connecting, so a host that cannot be resolved is reported as the connect
    // failure and not with this text.
    if (!net::is_dns_name(host) && !net::is_ip_address(host)) co_return CoreError::imap("invalid dns name");
    auto tls = imap_tls_config();
    if (!tls) co_return std::move(tls).error();
    net::TlsStream stream(std::move(*socket), **tls);
    // Has to come before the handshake, since the server name travels in the client's first TLS
    // message.
    if (auto bound = net::bind_server_name(stream.native_handle(), host); !bound)
        co_return CoreError::imap(bound.error().detail());
    // as_tuple turns a failed handshake into a value instead of an exception, which leaves the
    // stream at hand for the error text below.
    auto [handshake_error] =
        co_await stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
    if (handshake_error) co_return CoreError::io(net::tls_handshake_error_text(handshake_error, stream.native_handle()));

    auto client = std::make_unique<imap::Client>(*tls, std::move(stream), host + ":" + std::to_string(port));
    // The greeting (OK, PREAUTH or BYE) is read and not judged: a server that
    // refuses us says so again at the sign-in.
    auto greeting = co_await client->read_response();
    if (!greeting) {
        // A connection lost before the greeting gets a text of its own; other failures here keep
        // the client's wording and do not pass through imap_error_text.
        if (greeting.failure().kind == Failure::Kind::ConnectionLost)
            co_return CoreError::imap("сервер не прислал приветствие");
        co_return CoreError::imap(greeting.failure().text());
    }

    Outcome<void> signed_in;
    if (const auto* password = std::get_if<ImapAuth::Password>(&auth.form))
        signed_in = co_await sign_in_with_password(*client, login, password->password);
    else
        signed_in = co_await sign_in_with_token(*client, login, std::get<ImapAuth::Bearer>(auth.form).access_token);
    if (!signed_in) co_return imap_error_text(std::move(signed_in).failure());
    // The new session holds no permit yet; a caller that counts connections adds it with hold().
    co_return ImapSession(std::move(client));
}

}  // namespace vrk::mail
