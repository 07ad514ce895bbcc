// A small SMTP submission client on our TCP and TLS base: the greeting, EHLO,
// STARTTLS, the SASL sign-in (PLAIN, LOGIN, XOAUTH2), the envelope and DATA.
// It knows nothing of letters or mailboxes; send_outgoing.hpp decides what to
// send and how. Every failure is a plain text; secrets never reach one.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::mail::smtp {

// How the connection is secured: STARTTLS after the first EHLO (submission on
// 587), or TLS from the first byte.
enum class Security { StartTls, ImplicitTls };

enum class Mechanism { Plain, Login, XOAuth2 };

struct SignIn {
    std::string login;
    std::string secret;  // the password, or the bearer token for XOAUTH2
    // Offered in this order; the first one the server announces is used.
    std::vector<Mechanism> mechanisms;
};

struct Envelope {
    std::string sender;
    std::vector<std::string> recipients;
};

struct Submission {
    std::string host;
    std::uint16_t port = 0;     // where the connection goes
    Security security = Security::ImplicitTls;
    std::string ehlo_name;
    SignIn sign_in;
    // Each network step (connecting, a TLS handshake, one command and its
    // reply) must end within this many seconds.
    std::uint64_t step_seconds = 60;
    DeadlineSecond second = kRealSecond;
};

// Connects, signs in and hands over one message. The errors are of the IMAP
// kind with the client's own text (the caller adds "SMTP: "). The connection
// ends with the call.
boost::asio::awaitable<Status> submit_message(const Submission& submission, const Envelope& envelope,
                                              const std::string& message);

// The message as DATA carries it: every line that begins with "." gets one
// more, and the terminating "." line follows a final line end.
std::string dot_stuffed(const std::string& message);

}  // namespace vrk::mail::smtp
