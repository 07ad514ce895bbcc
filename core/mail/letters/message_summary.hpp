// MessageSummary: one line of a letter list as the front end draws it, and the
// reading of such a line from a row of the letter-list or letter-detail statement.
// The front end never sends it back, so there is no reading from JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Row;
}

namespace vrk::mail {

enum class Tone { Neutral, Accent, Warn };

// A short coloured mark beside a letter line.
struct Tag {
    std::string label;
    Tone tone = Tone::Neutral;
    bool operator==(const Tag&) const = default;
};

// Where the three thread columns (count, unread, key) stand in a row: the letter
// list selects them right after the open-alert flag, the letter detail after its
// body columns.
inline constexpr int kListThreadColumns = 10;
inline constexpr int kDetailThreadColumns = 17;

// Columns 0–9 of a letter row over `messages m`, what from_row reads before the
// thread columns. The shown sender name (column 2) is the stored name when it is a
// name rather than an address or the address's local part, else the organisation
// directory's name for the address, else the stored name; SQLite's lower() folds
// ASCII letters only.
inline constexpr const char* kSummaryColumnsSql =
    "m.id, m.account_id, "
    "CASE WHEN m.from_name != '' AND instr(m.from_name, '@') = 0 AND lower(m.from_name) != "
    "lower(substr(m.from_addr, 1, instr(m.from_addr, '@') - 1)) THEN m.from_name "
    "ELSE COALESCE((SELECT d.name FROM directory d WHERE d.email = lower(m.from_addr) AND d.name != '' LIMIT 1), "
    "m.from_name) END, "
    "m.from_addr, m.subject, m.snippet, m.date, m.seen, m.attachments != '[]', "
    "EXISTS (SELECT 1 FROM alerts a WHERE a.message_id = m.id AND a.status = 'open')";

struct MessageSummary {
    std::int64_t id = 0;
    std::string account_id;
    std::string from_name;  // the shown sender name, worked out by the statement
    std::string from_addr;
    std::string subject;
    std::string snippet;
    std::int64_t date = 0;
    bool seen = false;
    bool has_attachments = false;
    std::vector<Tag> tags;
    std::int64_t thread_count = 1;   // letters of the thread that match the list
    std::int64_t thread_unread = 0;  // of those, the unread ones
    std::string thread_key;          // empty when the letter has none

    // Columns 0–9 are id, account, shown name, address, subject, snippet, date,
    // seen, has-attachments and open-alert; the thread columns start at
    // `thread_columns`. A column of the wrong type throws the access layer's
    // RowError, so call it only from a row reader.
    static MessageSummary from_row(const store::Row& row, int thread_columns = kDetailThreadColumns);

    bool operator==(const MessageSummary&) const = default;
};

void write_json(json::Writer& w, const Tag& tag);
void write_json(json::Writer& w, const MessageSummary& s);

// The thirteen members without the braces around them: the opened letter writes
// them first in its own object.
void write_summary_members(json::Writer& w, const MessageSummary& s);

// A JSON array of summaries in list order; "[]" when empty.
void serialize_message_summaries(json::Writer& w, const std::vector<MessageSummary>& list);

}  // namespace vrk::mail
