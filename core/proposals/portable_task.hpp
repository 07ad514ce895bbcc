// A task in the form that means the same on every device of the user: its
// content and an origin that names the mailbox by address and the letter by
// Message-ID instead of local row ids. Read from a row of `tasks` and written
// as compact JSON, as the trash keeps it for a synchronised task it files.
// Reading that JSON back and applying tasks from other devices are the task
// sync's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"
#include "core/proposals/task_origin.hpp"

namespace vrk::store {
class Connection;
}

namespace vrk::json {
class Writer;
}

namespace vrk::proposals {

struct PortableTask {
    std::string kind;
    std::string title;
    std::optional<std::int64_t> due;
    std::string who;
    std::string status;
    std::optional<std::int64_t> done_at;
    std::optional<std::int64_t> remind_at;
    double position = 0;
    std::string who_email;
    bool remind_me = true;
    bool remind_them = false;
    std::string source;  // "mail", "chat", "manual", "meeting", "telegram" or "assistant"
    std::optional<TaskOrigin> origin;

    bool operator==(const PortableTask&) const = default;
};

// Keys in declared order ("doneAt", "remindAt", "whoEmail", "remindMe",
// "remindThem"); absent times are null, a position that is not finite is null
// and a whole one keeps its ".0"; no origin leaves the key out.
void write_json(json::Writer& w, const PortableTask& task);

// The columns of a task row that its origin is made from; `account_id` is ""
// for none, `letter_message_id` the Message-ID of its linked letter.
struct TaskOriginColumns {
    std::string source;  // already normalised
    std::string account_id;
    std::string source_ref;
    std::string source_msg;
    std::string source_title;
    std::string quote;
    std::string origin_box;
    std::optional<std::string> letter_message_id;
};

// The origin of a task row, by its source; none only for a task made by hand
// or by the assistant that names no mailbox, title or quote.
std::optional<TaskOrigin> task_origin_from_row(const TaskOriginColumns& row);

// The synchronised task with that id (a task kept on this device, sync_local
// 1, has none); its source normalised: an unknown one is "mail" for a task of
// a letter, else "manual".
Result<std::optional<PortableTask>> read_portable_task(store::Connection& conn, std::int64_t id);

}  // namespace vrk::proposals
