// Folder names between modified UTF-7 and text, and the folder judgements.
#include <gtest/gtest.h>

#include <vector>

#include "core/mail/imap/folder_name.hpp"

namespace vrk::mail {
namespace {

// In modified UTF-7 a run between '&' and '-' is base64 of UTF-16 units, with ',' in place of '/'.
// "&AAk-" gives 18 bits: the unit 0009, a tab, and two zero bits left over. The emoji needs a
// surrogate pair, so its run holds two units.
TEST(FolderName, ModifiedUtf7BothWays) {
    const struct {
        std::string wire;
        std::string text;
    } round_trips[] = {
        {"&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-", "Отправленные"},
        {"&-", "&"},
        {"A&-B", "A&B"},
        {"INBOX", "INBOX"},
        {"&BBIERQQ+BDQETwRJBDgENQ-/&BB4EQgRHBFEEQgRL-", "Входящие/Отчёты"},
        {"&AAk-", "\t"},
        {"&2D3eAA-", "😀"},
        {"~peter/mail/&U,BTFw-/&ZeVnLIqe-", "~peter/mail/台北/日本語"},
    };
    for (const auto& c : round_trips) {
        EXPECT_EQ(imap_utf7_decode(c.wire), c.text) << c.wire;
        // Encoding must give back the very spelling of the wire column, which is why names with
        // several readable spellings are kept in the second table.
        EXPECT_EQ(imap_utf7_encode(c.text), c.wire) << c.text;
    }

    // Decoding never reports an error for these rows; it keeps, drops or replaces the odd part.
    // "&2D0-" holds the single unit D83D, which becomes U+FFFD, the three bytes EF BF BD. The last
    // of these is split from "A" in the source because the hex escape would otherwise swallow the
    // letter.
    const struct {
        std::string wire;
        std::string text;
    } decode_only[] = {
        {"Inbox&", "Inbox&"},            // no run after the '&'
        {"Inbox&BB4", "Inbox&BB4"},      // a run never closed
        {"&A-", ""},                     // a run of one character is not base64
        {"x&AB-y", "xy"},                // leftover bits that are not zero
        {"&2D0-", "\xEF\xBF\xBD"},       // a lone high surrogate
        {"&2D0AQQ-", "\xEF\xBF\xBD" "A"}, // the unit after a lone high surrogate stands on its own
        {"Входящие", "Входящие"},        // already text
    };
    for (const auto& c : decode_only) EXPECT_EQ(imap_utf7_decode(c.wire), c.text) << c.wire;
}

TEST(FolderName, SharedNamespaceRoots) {
    // The name is judged by its first part, ended by '/' or '.', in any case and after decoding;
    // the encoded rows include an all-capitals Russian one. The part must match whole, so
    // "Sharedx" is not shared.
    const struct {
        std::string listed;
        bool shared;
    } cases[] = {
        {"Other Users/anna/INBOX", true},  {"OTHER USERS.anna", true},      {"#shared/team", true},
        {"Shared Folders", true},          {"shared", true},                {"&BB4EMQRJBDgENQ- &BD8EMAQ,BDoEOA-/x", true},
        {"&BB4EEQQpBBgEFQ- &BB8EEAQfBBoEGA-", true},                      {"INBOX/Other Users", false},
        {"INBOX.shared", false},           {"Sharedx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_shared_namespace_root(c.listed), c.shared) << c.listed;
}

TEST(FolderName, ExcludedFoldersAndMissingFolderErrors) {
    // The match is on particular full names, not on a word inside them: "inbox/template" is
    // excluded and "inbox/templates" is not, nor is "my notes".
    for (const char* name : {"notes", "outbox", "[gmail]", "templates", "шаблоны", "заметки", "[gmail]/starred",
                             "[gmail]/important", "исходящие", "inbox/template", "inbox|templates", "inbox|template",
                             "inbox/шаблоны"})
        EXPECT_TRUE(is_excluded_folder(name)) << name;
    for (const char* name : {"inbox/templates", "inbox", "[gmail]/sent mail", "my notes"})
        EXPECT_FALSE(is_excluded_folder(name)) << name;

    // Servers word this differently, so either the response code or one of several phrases is
    // enough, in any case.
    for (const char* text : {"IMAP: no response: [NONEXISTENT] Unknown Mailbox", "Mailbox doesn't exist: X",
                             "no such folder", "NO SUCH MAILBOX", "folder does not exist"})
        EXPECT_TRUE(is_missing_folder_error(text)) << text;
    // A folder that exists but is closed to the user must not pass for a missing one.
    EXPECT_FALSE(is_missing_folder_error("IMAP: no response: [NOPERM] Permission denied"));
}

}  // namespace
}  // namespace vrk::mail
