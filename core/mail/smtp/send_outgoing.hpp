// Sending one outgoing letter through its mailbox's SMTP server: the sender
// address, the MIME message, the envelope (To, then Cc), the connection's
// security by port and the sign-in by kind of secret. Filing the sent bytes in
// the Sent folder is the caller's next step.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/outgoing/outgoing.hpp"
#include "core/mail/smtp/mime_message.hpp"

namespace vrk::mail {

struct SendRoute {
    // Test-only: the port the connection really goes to; the security is
    // still chosen by the mailbox's SMTP port. The program never sets it.
    std::optional<std::uint16_t> connect_port;
    // How long one second of the 60-second step limit lasts.
    DeadlineSecond second = kRealSecond;
};

// The mailbox's secret as for IMAP: a password signs in with PLAIN (else
// LOGIN), a token with XOAUTH2 only; the login is always `account_email`.
// Gives the Message-ID and the exact bytes sent. SMTP failures are of the IMAP
// kind "SMTP: …"; message and address failures those of the MIME builder.
boost::asio::awaitable<Result<MimeMessage>> send_outgoing(MailProvider provider, std::string account_email,
                                                          std::string sender_name, ImapAuth auth, Outgoing letter,
                                                          SendRoute route = {});

// The envelope recipients: the addresses of To, in order, then those of Cc.
Result<std::vector<std::string>> envelope_recipients(const Outgoing& letter);

}  // namespace vrk::mail
