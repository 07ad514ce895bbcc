// The records that the mail store's multi-row queries read, each with its
// statement and its row reader, kept together because the columns are read by
// position. The operations that run these statements (synchronisation, folder
// lists, the send queue, classification, contacts, analysis, embeddings,
// attention and VIP notices) decide the parameters and live with their subsystems.
// Readers throw the access layer's RowError; run them through its reads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vrk::store {
class Connection;
class Row;
}  // namespace vrk::store

namespace vrk::mail {

// A letter's seen flag in one folder as stored (?1 the folder).
struct SeenFlag {
    static constexpr const char* kSql = "SELECT id, uid, seen FROM messages WHERE mailbox_id = ?1 AND uid > 0";
    std::int64_t id = 0;
    std::uint32_t uid = 0;
    bool seen = false;
    static SeenFlag from_row(const store::Row& row);
    bool operator==(const SeenFlag&) const = default;
};

// An inbox letter that may still wait for the user's reply (?1 the oldest date).
struct ReplyCandidate {
    static constexpr const char* kSql =
        "SELECT m.id, m.account_id, COALESCE(m.thread_key, ''), lower(m.from_addr), m.subject || char(10) || "
        "m.body_text\n"
        "    FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id\n"
        "    WHERE b.role = 'inbox' AND m.pending IS NULL AND m.date > ?1 AND m.class != 'newsletter' ORDER BY m.date "
        "DESC LIMIT 300";
    std::int64_t id = 0;
    std::string account_id;
    std::string thread_key;  // empty when none
    std::string from;        // lower-cased (ASCII letters) sender address
    std::string text;        // subject, a line feed, the text body
    static ReplyCandidate from_row(const store::Row& row);
    bool operator==(const ReplyCandidate&) const = default;
};

// An inbox letter that may need a VIP notice (?1 the oldest date).
struct VipCandidate {
    static constexpr const char* kSql =
        "SELECT m.id, m.account_id, COALESCE(m.thread_key, ''), lower(m.from_addr), m.from_name, m.subject, m.date, "
        "lower(m.to_addrs), COALESCE(m.body_text, '')\n"
        "    FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id\n"
        "    WHERE b.role = 'inbox' AND m.pending IS NULL AND m.date > ?1 ORDER BY m.date DESC LIMIT 2000";
    std::int64_t id = 0;
    std::string account_id;
    std::string thread_key;
    std::string from;
    std::string from_name;
    std::string subject;
    std::int64_t date = 0;
    std::string to;  // lower-cased
    std::string body;
    static VipCandidate from_row(const store::Row& row);
    bool operator==(const VipCandidate&) const = default;
};

// One folder of an account (?1) with its letter count: the letters stored in it
// that are not being moved, plus the account's letters being moved into its role.
struct FolderCount {
    static constexpr const char* kSql =
        "SELECT b.role, b.name,\n"
        "    (SELECT COUNT(*) FROM messages m WHERE m.mailbox_id = b.id AND m.pending IS NULL)\n"
        "    + (SELECT COUNT(*) FROM messages m WHERE m.account_id = b.account_id AND m.pending = b.role),\n"
        "    b.remote_total\n"
        "    FROM mailboxes b WHERE b.account_id = ?1\n"
        "    ORDER BY CASE b.role WHEN 'inbox' THEN 0 WHEN 'sent' THEN 1 WHEN 'archive' THEN 2 ELSE 3 END";
    std::string role;
    std::string name;
    std::int64_t count = 0;
    std::int64_t remote_total = 0;  // the server's total as last seen
    static FolderCount from_row(const store::Row& row);
    bool operator==(const FolderCount&) const = default;
};

// The letters of a folder (?1) that never reached the server.
inline constexpr const char* kLocalOnlyMessageIdsSql = "SELECT id FROM messages WHERE mailbox_id = ?1 AND uid <= 0";

// The letters of one account's thread (?1 account, ?2 key) to read as a
// conversation: oldest first, without trash, junk, shared mailboxes and letters
// being moved.
inline constexpr const char* kThreadMessageIdsSql =
    "SELECT m.id FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id\n"
    "    WHERE m.account_id = ?1 AND m.thread_key = ?2 AND m.pending IS NULL AND b.role NOT IN ('trash', 'junk') AND "
    "b.role NOT LIKE 'shared:%' ORDER BY m.date, m.id";

std::int64_t message_id_from_row(const store::Row& row);

// A shared mailbox of one account, or of all when ?1 is NULL.
struct SharedBox {
    static constexpr const char* kSql =
        "SELECT account_id, address, name, remote, notify, icon, color FROM shared_boxes WHERE (?1 IS NULL OR "
        "account_id = ?1) ORDER BY account_id, address";
    std::string account_id;
    std::string address;
    std::string name;
    std::string remote;
    bool notify = false;
    std::string icon;
    std::string color;
    static SharedBox from_row(const store::Row& row);
    bool operator==(const SharedBox&) const = default;
};

// The folders of one shared mailbox (?1 account, ?2 its role prefix "shared:…",
// compared exactly) with their unread and total counts of letters not being moved.
struct RoleCounts {
    static constexpr const char* kSql =
        "SELECT b.role,\n"
        "    (SELECT COUNT(*) FROM messages m WHERE m.mailbox_id = b.id AND m.seen = 0 AND m.pending IS NULL),\n"
        "    (SELECT COUNT(*) FROM messages m WHERE m.mailbox_id = b.id AND m.pending IS NULL)\n"
        "    FROM mailboxes b WHERE b.account_id = ?1 AND (b.role = ?2 OR substr(b.role, 1, length(?2) + 1) = ?2 || ':')";
    std::string role;
    std::int64_t unread = 0;
    std::int64_t total = 0;
    static RoleCounts from_row(const store::Row& row);
    bool operator==(const RoleCounts&) const = default;
};

// The servers of an account set up by hand. A port outside 0–65535 fails the row.
struct AccountServerRow {
    static constexpr const char* kSql =
        "SELECT a.id, a.email, s.imap_host, s.imap_port, s.smtp_host, s.smtp_port, s.caldav\n"
        "    FROM account_servers s JOIN accounts a ON a.id = s.account_id";
    std::string account_id;
    std::string email;
    std::string imap_host;
    std::uint16_t imap_port = 0;
    std::string smtp_host;
    std::uint16_t smtp_port = 0;
    std::string caldav;  // empty when not set
    static AccountServerRow from_row(const store::Row& row);
    bool operator==(const AccountServerRow&) const = default;
};

// A letter still waiting to be placed in the folder of its `pending` role.
struct PendingOutgoing {
    static constexpr const char* kSql =
        "SELECT m.id, m.pending, m.account_id, b.name, MAX(m.uid, 0) FROM messages m JOIN mailboxes b ON b.id = "
        "m.mailbox_id WHERE m.pending IS NOT NULL";
    std::int64_t id = 0;
    std::string pending;
    std::string account_id;
    std::string folder;     // the name of the folder it is stored in
    std::uint32_t uid = 0;  // 0 for a letter not yet on the server
    static PendingOutgoing from_row(const store::Row& row);
    bool operator==(const PendingOutgoing&) const = default;
};

// A letter not yet given a class.
struct UnclassifiedLetter {
    static constexpr const char* kSql =
        "SELECT id, from_addr, from_name, subject, body_text, body_html FROM messages WHERE class = '' LIMIT 500";
    // Every such letter later than ?1.
    static constexpr const char* kSinceSql =
        "SELECT id, from_addr, from_name, subject, body_text, body_html FROM messages WHERE date > ?1 AND class = ''";
    std::int64_t id = 0;
    std::string from_addr;
    std::string from_name;
    std::string subject;
    std::string body_text;
    std::optional<std::string> body_html;
    static UnclassifiedLetter from_row(const store::Row& row);
    bool operator==(const UnclassifiedLetter&) const = default;
};

// A letter the contacts are rebuilt from, outside junk and shared mailboxes.
// The rows come in the table's order: sorted by date here, SQLite would sort
// every letter with its body through temporary files on each rebuild; the
// rebuild orders what it keeps of them instead.
struct ContactSource {
    static constexpr const char* kSql =
        "SELECT m.from_name, m.from_addr, m.to_addrs, m.cc_addrs, m.date, m.body_text FROM messages m\n"
        "    LEFT JOIN mailboxes b ON b.id = m.mailbox_id WHERE COALESCE(b.role, '') != 'junk' AND COALESCE(b.role, "
        "'') NOT LIKE 'shared:%'";
    std::string from_name;
    std::string from_addr;
    std::string to_addrs;
    std::string cc_addrs;
    std::int64_t date = 0;
    std::string body_text;
    static ContactSource from_row(const store::Row& row);
    bool operator==(const ContactSource&) const = default;
};

// An inbox or sent letter newer than ?1 that the analysis may look at.
struct AnalysisCandidate {
    static constexpr const char* kSql =
        "SELECT m.id, m.account_id, COALESCE(m.thread_key, ''), m.date, m.class FROM messages m JOIN mailboxes b ON "
        "b.id = m.mailbox_id\n"
        "    WHERE m.date > ?1 AND b.role IN ('inbox', 'sent') AND m.pending IS NULL AND m.class != 'newsletter' ORDER "
        "BY m.date DESC";
    std::int64_t id = 0;
    std::string account_id;
    std::string thread_key;
    std::int64_t date = 0;
    std::string letter_class;  // empty while unclassified
    static AnalysisCandidate from_row(const store::Row& row);
    bool operator==(const AnalysisCandidate&) const = default;
};

// One of the newest ?1 letters without an embedding, as the line to embed.
struct EmbedLine {
    static constexpr const char* kSql =
        "SELECT m.id, m.subject, m.from_name, m.from_addr, m.body_text FROM messages m\n"
        "    WHERE m.id NOT IN (SELECT message_id FROM embeddings) ORDER BY m.date DESC LIMIT ?1";
    std::int64_t id = 0;
    std::string line;
    static EmbedLine from_row(const store::Row& row);
    bool operator==(const EmbedLine&) const = default;
};

// A letter the requisites scan reads, oldest first, outside sent, junk and shared mailboxes.
struct RequisiteScanLetter {
    static constexpr const char* kSql =
        "SELECT m.id, m.from_name, m.from_addr, m.subject, m.body_text, m.date\n"
        "    FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE b.role NOT IN ('sent', 'junk') AND b.role "
        "NOT LIKE 'shared:%' ORDER BY m.date, m.id";
    std::int64_t id = 0;
    std::string from_name;
    std::string from_addr;
    std::string subject;
    std::string body_text;
    std::int64_t date = 0;
    static RequisiteScanLetter from_row(const store::Row& row);
    bool operator==(const RequisiteScanLetter&) const = default;
};

// The letters of a folder that the server no longer lists, in row order. Letters
// that never reached the server (uid 0 or below) are never among them; an
// unreadable row is passed over and a failing step ends the scan with what it found.
std::vector<std::int64_t> vanished_letters(store::Connection& conn, std::int64_t mailbox_id,
                                           const std::unordered_set<std::uint32_t>& server_uids);

}  // namespace vrk::mail
