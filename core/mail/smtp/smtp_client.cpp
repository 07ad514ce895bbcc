// The SMTP conversation. After STARTTLS nothing read before the handshake is
// kept: a reply that arrived in the clear with the server's 220 could have been
// put there by anyone on the path, so it ends the conversation instead.
#include "core/mail/smtp/smtp_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <optional>

#include "core/mail/oauth/xoauth2.hpp"
#include "core/mail/smtp/smtp_reply.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/net/tls_client.hpp"
#include "core/text/base64.hpp"

namespace vrk::mail::smtp {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A reply line longer than this is a server gone wrong, not SMTP.
constexpr std::size_t kMaxReplyLineBytes = 64 * 1024;

// The names must be upper case: they are sent in the AUTH command and also looked up among the
// capabilities, which ehlo_capabilities converts to upper case.
std::string_view mechanism_name(Mechanism m) {
    switch (m) {
        case Mechanism::Plain: return "PLAIN";
        case Mechanism::Login: return "LOGIN";
        case Mechanism::XOAuth2: return "XOAUTH2";
    }
    return "PLAIN";
}

// The connection, plain until TLS starts, and the reading of replies.
class Conversation {
public:
    // Keeps a reference to the Submission, which must outlive the conversation. The cap on the
    // buffer is what makes an endless line fail in read_line.
    explicit Conversation(const Submission& s) : s_(s), in_(kMaxReplyLineBytes) {}

    // Leaves the connection ready for the greeting but does not read it. With implicit TLS the
    // handshake is already done on return.
    asio::awaitable<Status> open() {
        auto socket = co_await timed_step("подключение", s_.step_seconds, net::connect_tcp(s_.host, s_.port), s_.second);
        if (!socket) co_return std::move(socket).error();
        // A failure to set no_delay costs only some latency, so it does not stop the sending.
        boost::system::error_code ignored;
        socket->set_option(tcp::no_delay(true), ignored);
        plain_.emplace(std::move(*socket));
        if (s_.security == Security::ImplicitTls) co_return co_await start_tls();
        co_return Status{};
    }

    // Reached from open() for implicit TLS, or after the server's 220 to STARTTLS. It needs plain_
    // to hold the connected socket.
    asio::awaitable<Status> start_tls() {
        if (!net::is_dns_name(s_.host) && !net::is_ip_address(s_.host)) co_return CoreError::imap("invalid dns name");
        auto context = net::make_tls_client_context();
        if (!context) co_return CoreError::imap(context.error().detail());
        context_ = *context;
        // From here on tls_ is set, and exchange and read_line choose their stream by that, so
        // later traffic goes through TLS.
        tls_.emplace(std::move(*plain_), *context_);
        plain_.reset();
        // Must come before the handshake, which would otherwise run without the expected server
        // name.
        if (auto bound = net::bind_server_name(tls_->native_handle(), s_.host); !bound)
            co_return CoreError::imap(bound.error().detail());
        co_return co_await timed_step("TLS", s_.step_seconds, handshake(), s_.second);
    }

    // Sends one line and reads the reply. `shown` names the command in errors.
    asio::awaitable<Result<Reply>> command(std::string line, std::string shown) {
        // The line may carry a password or token, so the step is named by `shown` instead. The
        // line is moved into exchange, whose frame keeps the bytes alive during the write.
        co_return co_await timed_step(shown, s_.step_seconds, exchange(std::move(line)), s_.second);
    }

    // For a reply that no command asked for: the greeting, which the server sends first.
    asio::awaitable<Result<Reply>> reply(std::string shown) {
        co_return co_await timed_step(shown, s_.step_seconds, read_reply(), s_.second);
    }

    // No line end is added because dot_stuffed already closes the text with its "." line. A single
    // step limit covers the whole upload and the reply to it.
    asio::awaitable<Result<Reply>> send_data(std::string bytes) {
        co_return co_await timed_step("DATA", s_.step_seconds, exchange(std::move(bytes), false), s_.second);
    }

    // A read may take in more than the line it was looking for; the surplus waits in in_ and shows
    // up here.
    bool has_unread_input() const { return in_.size() != 0; }

private:
    asio::awaitable<Status> handshake() {
        // as_tuple gives the error back as a value instead of throwing, so it can become a Status.
        auto [error] = co_await tls_->async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
        if (error) co_return CoreError::imap(net::tls_handshake_error_text(error, tls_->native_handle()));
        co_return Status{};
    }

    asio::awaitable<Result<Reply>> exchange(std::string line, bool add_line_end = true) {
        if (add_line_end) line += "\r\n";
        boost::system::error_code error;
        if (tls_)
            std::tie(error, std::ignore) =
                co_await asio::async_write(*tls_, asio::buffer(line), asio::as_tuple(asio::use_awaitable));
        else
            std::tie(error, std::ignore) =
                co_await asio::async_write(*plain_, asio::buffer(line), asio::as_tuple(asio::use_awaitable));
        if (error) co_return CoreError::imap("соединение прервано: " + error.message());
        co_return co_await read_reply();
    }

    asio::awaitable<Result<std::string>> read_line() {
        boost::system::error_code error;
        std::size_t n = 0;
        if (tls_)
            std::tie(error, n) = co_await asio::async_read_until(*tls_, in_, "\r\n", asio::as_tuple(asio::use_awaitable));
        else
            std::tie(error, n) =
                co_await asio::async_read_until(*plain_, in_, "\r\n", asio::as_tuple(asio::use_awaitable));
        // not_found means that the buffer reached kMaxReplyLineBytes without a CRLF in it.
        if (error == asio::error::not_found) co_return CoreError::imap("слишком длинная строка ответа сервера");
        if (error) co_return CoreError::imap("соединение прервано: " + error.message());
        // n counts up to and including the CRLF: for "250 OK\r\n" it is 8 and the line keeps 6
        // characters. On success n is at least 2, so the subtraction cannot wrap. consume(n) then
        // removes just this line and leaves later ones for the next call.
        std::string line(asio::buffers_begin(in_.data()), asio::buffers_begin(in_.data()) + static_cast<long>(n - 2));
        in_.consume(n);
        co_return line;
    }

    // Collects lines until add_reply_line reports the last one: "250-SIZE" continues and "250
    // HELP" ends the reply. That function also limits lines and bytes, so the loop cannot run on
    // forever.
    asio::awaitable<Result<Reply>> read_reply() {
        Reply reply;
        while (true) {
            auto line = co_await read_line();
            if (!line) co_return std::move(line).error();
            auto last = add_reply_line(reply, *line);
            if (!last) co_return std::move(last).error();
            if (*last) co_return reply;
        }
    }

    const Submission& s_;
    asio::streambuf in_;
    std::optional<tcp::socket> plain_;
    // Declared before tls_, so it is destroyed after the stream that was made from it.
    std::shared_ptr<asio::ssl::context> context_;
    std::optional<net::TlsStream> tls_;
};

// reply.text() begins with the code, so the user sees the server's number and its explanation. The
// command line itself is not quoted.
CoreError refused(std::string_view what, const Reply& reply) {
    return CoreError::imap("сервер отказал (" + std::string(what) + "): " + reply.text());
}

// Returns upper-case keywords, plus one "AUTH <name>" entry for each announced mechanism, the form
// sign_in searches for.
asio::awaitable<Result<std::set<std::string>>> greet(Conversation& c, const std::string& ehlo_name) {
    auto ehlo = co_await c.command("EHLO " + ehlo_name, "EHLO");
    if (!ehlo) co_return std::move(ehlo).error();
    if (ehlo->code != 250) co_return refused("EHLO", *ehlo);
    co_return ehlo_capabilities(*ehlo);
}

asio::awaitable<Status> sign_in(Conversation& c, const SignIn& in, const std::set<std::string>& caps) {
    std::optional<Mechanism> chosen;
    // Our order decides, not the server's: with Plain before Login, a server announcing "AUTH
    // LOGIN PLAIN" gets PLAIN.
    for (const Mechanism m : in.mechanisms) {
        if (caps.contains("AUTH " + std::string(mechanism_name(m)))) {
            chosen = m;
            break;
        }
    }
    if (!chosen) {
        std::string offered;
        for (const Mechanism m : in.mechanisms) offered += (offered.empty() ? "" : ", ") + std::string(mechanism_name(m));
        co_return CoreError::imap("сервер не поддерживает вход " + offered);
    }
    const std::string name(mechanism_name(*chosen));
    const std::string shown = "AUTH " + name;
    // A filler value, since a Result must hold something; every branch that reaches the check
    // below has replaced it.
    Result<Reply> done = CoreError::imap("");
    if (*chosen == Mechanism::Plain) {
        // PLAIN joins three fields with NULs: an empty identity, the login and the secret. The
        // first NUL is made as a one-character string because a "\0" literal would convert to an
        // empty one.
        done = co_await c.command(shown + " " + text::base64_encode(std::string(1, '\0') + in.login + '\0' + in.secret),
                                  shown);
    } else if (*chosen == Mechanism::Login) {
        // LOGIN takes three exchanges: the bare command, then the login, then the secret. Each of
        // the first two must be answered with 334, so the secret is not sent to a server that has
        // already refused.
        auto first = co_await c.command(shown, shown);
        if (!first) co_return std::move(first).error();
        if (first->code != 334) co_return refused(shown, *first);
        auto second = co_await c.command(text::base64_encode(in.login), shown);
        if (!second) co_return std::move(second).error();
        if (second->code != 334) co_return refused(shown, *second);
        done = co_await c.command(text::base64_encode(in.secret), shown);
    } else {
        const auto initial = xoauth2_initial_response(in.login, in.secret);
        if (!initial) co_return CoreError::imap("недопустимый символ во входе XOAUTH2");
        done = co_await c.command(shown + " " + *initial, shown);
        // A refused token comes as a challenge with the server's JSON error; the
        // mechanism wants an empty line back, and then the server sends its refusal.
        if (done && done->code == 334) done = co_await c.command("", shown);
    }
    if (!done) co_return std::move(done).error();
    // All three mechanisms end here, and only 235 counts as signed in.
    if (done->code != 235) co_return refused(shown, *done);
    co_return Status{};
}

// `also` is a second code that counts as success (0: none).
asio::awaitable<Status> expect(Conversation& c, std::string line, std::string shown, int code, int also = 0) {
    // `shown` is copied, not moved, because the refusal below needs it again.
    auto reply = co_await c.command(std::move(line), shown);
    if (!reply) co_return std::move(reply).error();
    if (reply->code == code || (also != 0 && reply->code == also)) co_return Status{};
    co_return refused(shown, *reply);
}

}  // namespace

// Steps run strictly in order and the first failure returns at once. No QUIT is sent then; the
// connection closes when `c` is destroyed.
asio::awaitable<Status> submit_message(const Submission& s, const Envelope& envelope, const std::string& message) {
    Conversation c(s);
    if (auto opened = co_await c.open(); !opened) co_return opened;
    auto greeting = co_await c.reply("приветствие");
    if (!greeting) co_return std::move(greeting).error();
    if (greeting->code != 220) co_return refused("приветствие", *greeting);

    auto caps = co_await greet(c, s.ehlo_name);
    if (!caps) co_return std::move(caps).error();
    if (s.security == Security::StartTls) {
        if (!caps->contains("STARTTLS")) co_return CoreError::imap("сервер не предлагает STARTTLS");
        if (auto st = co_await expect(c, "STARTTLS", "STARTTLS", 220); !st) co_return st;
        if (c.has_unread_input()) co_return CoreError::imap("сервер прислал лишнее до начала TLS");
        if (auto tls = co_await c.start_tls(); !tls) co_return tls;
        // The first capabilities came in the clear, so they are replaced by those announced inside
        // TLS. sign_in therefore chooses its mechanism from the second list.
        caps = co_await greet(c, s.ehlo_name);
        if (!caps) co_return std::move(caps).error();
    }
    if (auto signed_in = co_await sign_in(c, s.sign_in, *caps); !signed_in) co_return signed_in;

    if (auto st = co_await expect(c, "MAIL FROM:<" + envelope.sender + ">", "MAIL FROM", 250); !st) co_return st;
    // One refused recipient stops the whole sending before DATA, so the letter is not delivered to
    // just some of the list. 251, where the server will forward, counts as accepted.
    for (const auto& recipient : envelope.recipients)
        if (auto st = co_await expect(c, "RCPT TO:<" + recipient + ">", "RCPT TO " + recipient, 250, 251); !st)
            co_return st;
    // 354 is the go-ahead for the text; with another code the message is not sent.
    if (auto st = co_await expect(c, "DATA", "DATA", 354); !st) co_return st;
    auto accepted = co_await c.send_data(dot_stuffed(message));
    if (!accepted) co_return std::move(accepted).error();
    if (accepted->code != 250) co_return refused("DATA", *accepted);
    // The letter is accepted; the answer to QUIT changes nothing.
    (void)co_await c.command("QUIT", "QUIT");
    co_return Status{};
}

// ".a\r\nb" becomes "..a\r\nb\r\n.\r\n". The server strips the added dot, and without it a line
// holding only "." would end the message early.
std::string dot_stuffed(const std::string& message) {
    std::string out;
    // Room for a few doubled dots, plus the ending, which takes at most 5 bytes.
    out.reserve(message.size() + message.size() / 64 + 8);
    // Starts true so that a dot opening the very first line is doubled too.
    bool line_start = true;
    for (const char ch : message) {
        if (line_start && ch == '.') out += '.';
        out += ch;
        line_start = ch == '\n';
    }
    // A line end is added only where it is missing, so a finished message gains no blank line. An
    // empty one becomes "\r\n.\r\n".
    if (!out.ends_with("\r\n")) out += "\r\n";
    out += ".\r\n";
    return out;
}

}  // namespace vrk::mail::smtp
