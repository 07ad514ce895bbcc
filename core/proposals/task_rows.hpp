// Marking tasks done or open again and handing out due task reminders, once per
// reminder time. Creating and editing tasks (which re-arms a reminder when its
// time changes) and the task list itself live elsewhere (tasks_list.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/error/result.hpp"
#include "core/proposals/tasks_list.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

// "done" with done_at = now, or "open" with no done_at; the task sync sees the
// change. An unknown id changes nothing.
Status set_task_status(store::Store& store, std::int64_t id, bool done, std::int64_t now);

// The open tasks whose reminder time has come (remind_at ≤ now) and that were not
// handed out for it yet, in task-list order. They are marked before the list is
// read, under one hold of the lock, so two callers never both get a task; a
// failure after the marks loses those reminders rather than repeating them.
Result<std::vector<TaskDto>> due_task_reminders(store::Store& store, std::int64_t now);

// Records when the front end last told the user about the task; nothing else
// changes, and the task sync does not see it.
Status set_task_notified_at(store::Store& store, std::int64_t id, std::int64_t now);

}  // namespace vrk::proposals
