// Every task in the order the task list shows them: open before done, then the
// user's manual order, then due date (undated last), then id. Creating,
// changing and reminding tasks is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/mail/accounts/account_selection.hpp"

namespace vrk::json {
class Writer;
}
namespace vrk::store {
class Store;
}

namespace vrk::proposals {

struct TaskDto {
    std::int64_t id = 0;
    std::optional<std::string> account_id;
    std::string kind;
    std::string title;
    std::optional<std::int64_t> due;
    std::string who;
    std::optional<std::int64_t> message_id;  // the store id of the letter the task came from
    std::string quote;
    std::string status;  // "open" or "done"
    std::optional<std::int64_t> done_at;
    std::optional<std::int64_t> remind_at;
    double position = 0;  // the manual order
    std::string who_email;
    std::optional<std::int64_t> notified_at;
    bool remind_me = false;
    bool remind_them = false;
    std::string source;
    std::string source_ref;
    std::string source_title;
    std::string source_msg;
    std::string origin_box;

    bool operator==(const TaskDto&) const = default;
};

// The form the task commands send: camelCase keys in field order, absent
// values as null.
void write_json(json::Writer& w, const TaskDto& task);
// The same keys written into an object the caller has begun, for records that
// extend a task.
void write_task_members(json::Writer& w, const TaskDto& task);

// Every task in list order. Takes the store lock itself; any failure (a text
// in `position`, say) fails the whole list.
Result<std::vector<TaskDto>> list_tasks(store::Store& store);

// Whether the task belongs to the chosen mailboxes; one without a mailbox
// belongs to every choice.
bool task_selected(const mail::AccountSelection& selection, const TaskDto& task);

}  // namespace vrk::proposals
