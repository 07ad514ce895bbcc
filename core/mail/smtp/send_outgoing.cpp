// The steps of sending, in the order that decides which failure the user sees.
#include "core/mail/smtp/send_outgoing.hpp"

#include <unistd.h>

#include "core/mail/imap/connect.hpp"
#include "core/mail/outgoing/recipients.hpp"
#include "core/mail/smtp/smtp_client.hpp"
#include "core/net/tls_client.hpp"
#include "core/sync/account_servers.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

constexpr std::uint16_t kSubmissionPort = 587;
constexpr std::uint16_t kImplicitTlsPort = 465;

// The computer's host name when it is a usable EHLO domain.
std::string ehlo_name() {
    // gethostname may leave a cut-off name without a terminator. The zero fill and the byte held
    // back keep `name` a proper C string.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0 && net::is_dns_name(name)) return name;
    return "localhost";
}

}  // namespace

Result<std::vector<std::string>> envelope_recipients(const Outgoing& letter) {
    std::vector<std::string> recipients;
    // Duplicates stay: an address in both To and Cc is returned twice. The first list that does
    // not parse ends the call with its error.
    for (const std::string* list : {&letter.to, &letter.cc}) {
        VRK_TRY_ASSIGN(auto mailboxes, parse_address_list(*list));
        for (auto& m : mailboxes) recipients.push_back(std::move(m.address));
    }
    return recipients;
}

boost::asio::awaitable<Result<MimeMessage>> send_outgoing(MailProvider provider, std::string account_email,
                                                          std::string sender_name, ImapAuth auth, Outgoing letter,
                                                          SendRoute route) {
    auto servers = sync::account_servers_or_error(provider, account_email);
    if (!servers) co_return std::move(servers).error();

    // A from_addr that is absent or only blanks falls back to the account's address.
    std::string sender(text::trim(letter.from_addr.value_or("")));
    if (sender.empty()) sender = account_email;

    // Built before connecting, so a faulty letter fails without touching the network.
    auto message = build_mime_message(sender_name, sender, letter);
    if (!message) co_return std::move(message).error();

    auto recipients = envelope_recipients(letter);
    if (!recipients) co_return std::move(recipients).error();
    // These addresses go into RCPT TO between angle brackets, so each must pass the same test as
    // the sender did in build_mime_message.
    for (const auto& r : *recipients)
        if (auto problem = bare_address_problem(r)) co_return CoreError::parse(r + ": " + *problem);

    smtp::Submission submission;
    submission.host = servers->smtp_host;
    // Port 587 means STARTTLS and every other port TLS from the start: 0 becomes 465, while 2525
    // stays 2525 with implicit TLS.
    if (servers->smtp_port == kSubmissionPort) {
        submission.security = smtp::Security::StartTls;
        submission.port = kSubmissionPort;
    } else {
        submission.security = smtp::Security::ImplicitTls;
        submission.port = servers->smtp_port == 0 ? kImplicitTlsPort : servers->smtp_port;
    }
    // Applied after the choice above, so it moves the connection without changing its security.
    if (route.connect_port) submission.port = *route.connect_port;
    submission.second = route.second;
    submission.ehlo_name = ehlo_name();
    submission.sign_in.login = account_email;
    // The else branch relies on the form being a Password or a Bearer; with a third kind std::get
    // would throw.
    if (const auto* password = std::get_if<ImapAuth::Password>(&auth.form)) {
        submission.sign_in.secret = password->password;
        submission.sign_in.mechanisms = {smtp::Mechanism::Plain, smtp::Mechanism::Login};
    } else {
        submission.sign_in.secret = std::get<ImapAuth::Bearer>(auth.form).access_token;
        submission.sign_in.mechanisms = {smtp::Mechanism::XOAuth2};
    }

    // Named, not a braced temporary: GCC 12 destroys such temporaries of a
    // co_await expression twice.
    const smtp::Envelope envelope{sender, std::move(*recipients)};
    // submit_message takes all three by reference. They live in this coroutine's frame, which
    // outlasts the await.
    auto sent = co_await smtp::submit_message(submission, envelope, message->bytes);
    if (!sent) co_return CoreError::imap("SMTP: " + sent.error().detail());
    co_return std::move(*message);
}

}  // namespace vrk::mail
