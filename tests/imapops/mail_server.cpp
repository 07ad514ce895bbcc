/*
 * Runs one Dovecot and its token checker for the whole test process and wraps the IMAP calls tests
 * need to fill and inspect mailboxes. The first call to MailServer::get starts the server;
 * open_session and serve_as_custom both go through it, so either may trigger the start. A test
 * then creates folders with must_run, files letters from make_letter through append_letters, and
 * looks them up by Message-ID. The session helpers throw std::runtime_error on a refusal.
 * Mailboxes outlive a single test, so tests that reuse a login see each other's folders.
 */
#include "tests/imapops/mail_server.hpp"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/imap/run_async.hpp"

namespace vrk::test {
namespace {

// Each login gets the password kMailPassword, and open_session can sign in only with a login
// listed here. The last one has slashes, which is why config() empties auth_username_chars.
const std::vector<std::string> kLogins = {
    "anna@example.org",  "boris@example.org", "vera@example.org",  "gleb@example.org",
    "dina@example.org",  "egor@example.org",  "zoya@example.org",  "ilya@example.org",
    "kira@example.org",  "lev@example.org",   "yana@example.org",  "olga@example.org",
    "nina@example.org",  "oleg@example.org",  "fedor@example.org", "mila@example.org",  "office@example.org", "pavel@example.org",
    "example.org/anna/sales",
};

std::vector<DovecotServer::User> users() {
    std::vector<DovecotServer::User> out;
    for (const auto& login : kLogins) out.push_back({login, kMailPassword});
    return out;
}

// Dovecot's mail processes run as the dovecot user and must write here.
std::filesystem::path writable_by_all(const std::filesystem::path& dir) {
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    return dir;
}

std::string config(const std::filesystem::path& state, const std::string& tokeninfo_url) {
    const auto oauth2 = state / "oauth2.conf";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before Dovecot is given its path. The user name comes from the email field of the token
    // reply.
    std::ofstream(oauth2) << "tokeninfo_url = " << tokeninfo_url << "\nusername_attribute = email\n";
    std::string text;
    text += "auth_mechanisms = plain login xoauth2\n";
    // Yandex shared-box logins look like "domain/owner/box".
    text += "auth_username_chars =\n";
    // Limited to xoauth2, so password sign-ins skip this passdb.
    text += "passdb {\n  driver = oauth2\n  mechanisms = xoauth2\n  args = " + oauth2.string() + "\n}\n";
    text += "mail_plugins = acl\n";
    text += "protocol imap {\n  mail_plugins = $mail_plugins imap_acl\n}\n";
    // The rights given on a user's INBOX also hold at the top of the user's
    // folders, so a colleague can let others create folders in a shared box.
    text += "plugin {\n  acl = vfile\n  acl_shared_dict = file:" + (state / "shared-mailboxes.db").string() +
            "\n  acl_defaults_from_inbox = yes\n}\n";
    text += "namespace inbox {\n  inbox = yes\n  separator = /\n";
    for (const auto& [name, use] : std::vector<std::pair<std::string, std::string>>{
             {"Sent", "\\Sent"},
             {"Отправленные", "\\Sent"},
             {"Trash", "\\Trash"},
             {"Junk", "\\Junk"},
             {"Archive", "\\Archive"},
             {"Drafts", "\\Drafts"},
             {"[Gmail]/All Mail", "\\All"}})
        text += "  mailbox \"" + name + "\" {\n    special_use = " + use + "\n  }\n";
    text += "}\n";
    text += "namespace {\n  type = shared\n  separator = /\n  prefix = Other Users/%%n/\n  location = maildir:%%h\n"
            "  subscriptions = no\n  list = children\n}\n";
    return text;
}

}  // namespace

MailServer& MailServer::get() {
    static MailServer server;
    return server;
}

// Relies on the declaration order of the members: the directory and the token server must exist
// before config() uses their path and URL. Destruction runs in reverse, so Dovecot goes before
// both.
MailServer::MailServer()
    : tokens_(std::map<std::string, std::string>{{kGoodToken, "anna@example.org"}}),
      dovecot_(users(), config(writable_by_all(shared_state_.path()), tokens_.tokeninfo_url())) {
    if (!net::add_test_trust_anchor(dovecot_.ca_pem()))
        throw std::runtime_error("the test CA of Dovecot cannot be trusted");
}

void MailServer::serve_as_custom(const std::string& address) {
    mail::Servers servers;
    servers.imap_host = "127.0.0.1";
    servers.imap_port = get().port();
    servers.smtp_host = "127.0.0.1";
    mail::set_custom_servers(address, servers);
}

mail::ImapSession open_session(boost::asio::io_context& io, const std::string& login) {
    auto session = run_async(io, mail::imap_open_session("127.0.0.1", MailServer::get().port(), login,
                                                         mail::ImapAuth::Password{kMailPassword}));
    if (!session) throw std::runtime_error("cannot sign in as " + login + ": " + session.error().text());
    // The explicit move is needed because *session is not a local variable that return would move
    // by itself.
    return std::move(*session);
}

void must_run(boost::asio::io_context& io, mail::ImapSession& session, const mail::imap::Command& command) {
    auto reply = run_async(io, session.client().run(command));
    if (!reply) throw std::runtime_error(command.name() + " refused: " + reply.failure().text());
}

std::string make_letter(const std::string& subject, const std::string& message_id, std::int64_t date,
                        std::size_t size, const std::string& from) {
    char when[64];
    const std::time_t t = date;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::strftime(when, sizeof when, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    std::string letter = "From: Robot <" + from + ">\r\nTo: user@example.org\r\nSubject: " + subject +
                         "\r\nDate: " + when + "\r\n";
    if (!message_id.empty()) letter += "Message-ID: " + message_id + "\r\n";
    letter += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    const std::string line = "Строка письма для проверки загрузки, ровно такая же, как соседние.\r\n";
    // One line is written whatever the size, then more while the whole letter, headers included,
    // stays within size. A line is 122 bytes (54 two-byte Cyrillic letters and 14 other bytes), so
    // padding stops less than 122 bytes short of size.
    letter += line;
    while (letter.size() + line.size() <= size) letter += line;
    return letter;
}

void append_letters(boost::asio::io_context& io, mail::ImapSession& session, const std::string& folder,
                    const std::vector<std::string>& letters, const std::string& flags) {
    for (const auto& letter : letters) {
        mail::imap::Command append("APPEND");
        append.string(folder);
        if (!flags.empty()) append.atom(flags);
        append.literal(letter);
        must_run(io, session, append);
    }
}

// Leaves the folder selected on the session. HEADER search matches substrings, so pass the id with
// its angle brackets to avoid hitting longer ids.
std::vector<std::uint32_t> uids_with_message_id(boost::asio::io_context& io, mail::ImapSession& session,
                                                const std::string& folder, const std::string& message_id) {
    auto selected = run_async(io, mail::select_folder(session, folder));
    if (!selected) throw std::runtime_error("SELECT " + folder + ": " + selected.error().text());
    auto found = run_async(io, mail::uid_search(session, mail::imap::Command("UID SEARCH")
                                                             .atom("HEADER")
                                                             .atom("Message-ID")
                                                             .string(message_id)));
    if (!found) throw std::runtime_error("UID SEARCH: " + found.error().text());
    return *found;
}

}  // namespace vrk::test
