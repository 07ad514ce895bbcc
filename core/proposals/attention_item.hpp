// AttentionItem: one thing that is running late (an overdue task, a missed
// date, a complaint, a letter or chat left without an answer) as the risk map
// shows it, with the register's remembered state, and its JSON form. Finding
// the items and keeping the register are elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vrk::json {
class Writer;
}

namespace vrk::proposals {

struct AttentionItem {
    std::string key;  // "task:", "prop:", "angry:", "reply:" or "tg:" and the id; the same across runs
    std::string kind;  // "overdue_mine", "soon_mine", "overdue_theirs", "missed", "discontent", "owe_reply", "telegram"
    int level = 1;     // 1 to 3, 3 the most serious
    std::string who;
    std::string email;  // lower case, or empty
    std::string title;
    std::string quote;
    std::int64_t at = 0;  // the moment that matters: due time, date, last message
    std::string source;   // "mail", "chat", "telegram" or a task's own source
    std::string source_title;
    std::optional<std::int64_t> message_id;
    std::optional<std::int64_t> task_id;
    std::optional<std::int64_t> proposal_id;
    std::optional<std::int64_t> chat_id;
    // What the register remembers of the key; the scan leaves them empty.
    std::string status;
    std::int64_t first_seen = 0;
    std::optional<std::int64_t> until;
    std::string how;

    bool operator==(const AttentionItem&) const = default;
};

// camelCase keys in field order; absent ids as null.
void write_json(json::Writer& w, const AttentionItem& item);

}  // namespace vrk::proposals
