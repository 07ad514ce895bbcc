// The server's side of a Dovecot user's inbox for tests: putting letters in,
// and reading back which of them carry \Seen, so that a test sees what the
// program did on the server and not only what it believes it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dovecot.hpp"

namespace vrk::test {

// Appends the letters to the INBOX in their order (so a fresh inbox gives them
// the UIDs 1, 2, …), 100 to a MULTIAPPEND, after making this process trust the
// server's test CA. Throws std::runtime_error when the server refuses.
void append_to_inbox(const DovecotServer& server, const std::string& login, const std::string& password,
                     const std::vector<std::string>& letters);

// The UIDs of the INBOX's letters with \Seen, ascending.
std::vector<std::uint32_t> seen_uids(const DovecotServer& server, const std::string& login,
                                     const std::string& password);

// Takes \Seen off every letter of the INBOX, for a test that starts afresh.
void unmark_all_seen(const DovecotServer& server, const std::string& login, const std::string& password);

// Makes a folder (such as "Sent") for a test that needs one the program files into.
void create_folder(const DovecotServer& server, const std::string& login, const std::string& password,
                   const std::string& folder);

// The sources of every letter in a folder, by ascending UID.
std::vector<std::string> folder_sources(const DovecotServer& server, const std::string& login,
                                        const std::string& password, const std::string& folder);

// A file a letter carries: its name, MIME type and bytes.
struct LetterFile {
    std::string name;
    std::string type;
    std::string bytes;
};

// A letter's headers and body; `references` may be empty (the letter starts a thread).
// With files, the body is the first part of a multipart/mixed letter and each file
// follows in base64.
struct LetterParts {
    std::string message_id;
    std::string subject;
    std::string body;
    std::string references;
    std::string date = "Thu, 05 Mar 2026 10:00:00 +0000";
    std::string from = "Пётр Иванов <petr@partner.example>";
    std::string content_type = "text/plain";
    std::vector<LetterFile> files;
};
std::string letter_of(const LetterParts& parts);

// A short plain letter with the given headers' values; `references` may be empty.
std::string plain_letter(const std::string& message_id, const std::string& subject, const std::string& body,
                         const std::string& references = {}, const std::string& date = "Thu, 05 Mar 2026 10:00:00 +0000");

}  // namespace vrk::test
