/*
 * Drives a test Dovecot server over IMAP and builds the letters that go into it. A mailbox
 * function keeps its own io_context, logs in afresh through open_session and takes each step to
 * its end with run_async, so callers see plain blocking calls. A step that fails becomes a
 * std::runtime_error carrying its text. Searching and changing flags act on the selected folder,
 * so the select comes first. letter_of and plain_letter need no server: they give text that
 * append_to_inbox can take.
 */
#include "tests/support/dovecot_mailbox.hpp"

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <stdexcept>

#include "core/mail/imap/command.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/letter_source.hpp"
#include "core/net/trust_roots.hpp"
#include "core/text/base64.hpp"
#include "tests/imap/run_async.hpp"

namespace vrk::test {
namespace {

constexpr std::size_t kLettersPerAppend = 100;

// Registers the test CA before connecting, so the anchor is in place when the connection is made.
// The session works on the caller's io, which must outlive it; callers declare io first, so C++
// destroys it last.
mail::ImapSession open_session(boost::asio::io_context& io, const DovecotServer& server, const std::string& login,
                               const std::string& password) {
    if (!net::add_test_trust_anchor(server.ca_pem())) throw std::runtime_error("the test CA cannot be trusted");
    auto session = run_async(io, mail::imap_connect("127.0.0.1", server.port(), login,
                                                    mail::ImapAuth(mail::ImapAuth::Password{password})));
    if (!session) throw std::runtime_error(session.error().text());
    // The session lives inside the result object, so a plain return would ask for a copy.
    return std::move(*session);
}

}  // namespace

void append_to_inbox(const DovecotServer& server, const std::string& login, const std::string& password,
                     const std::vector<std::string>& letters) {
    boost::asio::io_context io;
    auto session = open_session(io, server, login, password);
    // 250 letters go out as commands of 100, 100 and 50; an empty list sends none.
    for (std::size_t first = 0; first < letters.size(); first += kLettersPerAppend) {
        mail::imap::Command append("APPEND");
        append.string("INBOX");
        // One command takes several literals after a single folder name.
        for (std::size_t i = first; i < std::min(letters.size(), first + kLettersPerAppend); ++i)
            append.literal(letters[i]);
        auto appended = run_async(io, session.client().run(append));
        // Stops at the first refused command; letters from earlier commands stay in the inbox.
        if (!appended) throw std::runtime_error(appended.failure().text());
    }
}

std::vector<std::uint32_t> seen_uids(const DovecotServer& server, const std::string& login,
                                     const std::string& password) {
    boost::asio::io_context io;
    auto session = open_session(io, server, login, password);
    auto selected = run_async(io, mail::select_folder(session, "INBOX"));
    if (!selected) throw std::runtime_error(selected.error().text());
    auto found = run_async(io, mail::uid_search(session, mail::imap::Command("UID SEARCH").atom("SEEN")));
    if (!found) throw std::runtime_error(found.error().text());
    // IMAP promises no order for search results.
    std::sort(found->begin(), found->end());
    return std::move(*found);
}

void unmark_all_seen(const DovecotServer& server, const std::string& login, const std::string& password) {
    boost::asio::io_context io;
    auto session = open_session(io, server, login, password);
    auto selected = run_async(io, mail::select_folder(session, "INBOX"));
    if (!selected) throw std::runtime_error(selected.error().text());
    // 1:* spans the first letter to the last; Remove takes off \Seen and leaves the other flags.
    auto stored = run_async(io, mail::store_flags(session, "1:*", mail::FlagChange::Remove, "(\\Seen)"));
    if (!stored) throw std::runtime_error(stored.error().text());
}

void create_folder(const DovecotServer& server, const std::string& login, const std::string& password,
                   const std::string& folder) {
    boost::asio::io_context io;
    auto session = open_session(io, server, login, password);
    // A server refuses to create a folder that exists, so a second call with the same name throws.
    auto made = run_async(io, session.client().run(mail::imap::Command("CREATE").string(folder)));
    if (!made) throw std::runtime_error(made.failure().text());
}

std::vector<std::string> folder_sources(const DovecotServer& server, const std::string& login,
                                        const std::string& password, const std::string& folder) {
    boost::asio::io_context io;
    auto session = open_session(io, server, login, password);
    auto selected = run_async(io, mail::select_folder(session, folder));
    if (!selected) throw std::runtime_error(selected.error().text());
    auto uids = run_async(io, mail::uid_search(session, mail::imap::Command("UID SEARCH").atom("ALL")));
    if (!uids) throw std::runtime_error(uids.error().text());
    std::sort(uids->begin(), uids->end());
    std::vector<std::string> sources;
    for (auto uid : *uids) {
        // A UID means something only together with the folder's UIDVALIDITY, so the value from the
        // select goes along.
        auto source = run_async(io, mail::fetch_letter_source(session, folder, selected->uid_validity, uid));
        if (!source) throw std::runtime_error(source.error().text());
        sources.push_back(std::move(*source));
    }
    return sources;
}

std::string letter_of(const LetterParts& parts) {
    std::string letter = "From: " + parts.from + "\r\nTo: reader@example.org\r\nSubject: " + parts.subject +
                         "\r\nDate: " + parts.date + "\r\nMessage-ID: <" + parts.message_id + ">\r\n";
    if (!parts.references.empty())
        letter += "In-Reply-To: <" + parts.references + ">\r\nReferences: <" + parts.references + ">\r\n";
    letter += "MIME-Version: 1.0\r\n";
    // The body brings its own Content-Type and the blank line after it, so the same text can end a
    // plain letter or serve as the first part of a multipart one.
    const std::string body = "Content-Type: " + parts.content_type +
                             "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + parts.body + "\r\n";
    if (parts.files.empty()) return letter + body;
    letter += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" + body;
    for (const auto& file : parts.files) {
        letter += "--b\r\nContent-Type: " + file.type + "\r\nContent-Disposition: attachment; filename=\"" + file.name +
                  "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        const std::string encoded = text::base64_encode(std::string_view(file.bytes));
        // MIME limits encoded lines to 76 characters: 100 bytes encode to 136 characters, written
        // as 76 and 60. An empty file adds no line.
        for (std::size_t at = 0; at < encoded.size(); at += 76) letter += encoded.substr(at, 76) + "\r\n";
    }
    return letter + "--b--\r\n";
}

std::string plain_letter(const std::string& message_id, const std::string& subject, const std::string& body,
                         const std::string& references, const std::string& date) {
    // from, content_type and files keep their defaults, so the letter has a single part.
    return letter_of({.message_id = message_id, .subject = subject, .body = body, .references = references, .date = date});
}

}  // namespace vrk::test
