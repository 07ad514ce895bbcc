// The one Dovecot of this test program, started on first use: TLS on a free
// loopback port, RFC 6154 special-use folders, a shared namespace ("Other
// Users/<name>/…", with ACLs), logins with "/", and XOAUTH2 checked against a
// loopback token server. Tests put their folders and letters there over IMAP
// (CREATE, APPEND) with the helpers below; each test area has mailboxes of its own.
#pragma once

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/imap/session.hpp"
#include "tests/imapops/token_check_server.hpp"
#include "tests/support/dovecot.hpp"

namespace vrk::test {

inline constexpr const char* kMailPassword = "secret";
inline constexpr const char* kGoodToken = "ya29.good-token";

class MailServer {
public:
    static MailServer& get();

    std::uint16_t port() const { return dovecot_.port(); }
    const DovecotServer& dovecot() const { return dovecot_; }
    int token_checks() const { return tokens_.checks(); }

    // Registers the address's servers as those of a custom mailbox on this Dovecot.
    static void serve_as_custom(const std::string& address);

private:
    MailServer();
    TempDir shared_state_;  // the shared-mailbox dictionary, written by Dovecot's mail processes
    TokenCheckServer tokens_;
    DovecotServer dovecot_;
};

// A signed-in session of the login (password kMailPassword), opened directly.
mail::ImapSession open_session(boost::asio::io_context& io, const std::string& login);

// Runs one command on the session and fails the test (throws) when it is refused.
void must_run(boost::asio::io_context& io, mail::ImapSession& session, const mail::imap::Command& command);

// A letter of the given subject and Message-ID, Date at `date` (Unix seconds),
// padded with body text up to about `size` bytes.
std::string make_letter(const std::string& subject, const std::string& message_id, std::int64_t date,
                        std::size_t size = 600, const std::string& from = "robot@service.example");

// APPENDs letters to the folder (flags such as "(\\Seen)" or empty).
void append_letters(boost::asio::io_context& io, mail::ImapSession& session, const std::string& folder,
                    const std::vector<std::string>& letters, const std::string& flags = {});

// The UIDs of a folder's letters whose Message-ID header holds the text.
std::vector<std::uint32_t> uids_with_message_id(boost::asio::io_context& io, mail::ImapSession& session,
                                                const std::string& folder, const std::string& message_id);

}  // namespace vrk::test
