// The task board's own writes: saving a task (new at the top of the board, or
// an edit), moving it to a column and place, tying a new task to the letter it
// was made from, and deleting it into the trash. Reading the board is
// tasks_list.hpp; done marks and reminders are task_rows.hpp. The task sync
// follows every write through the table's triggers, never through calls here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::proposals {

// What the user sets on a task. An edit sets every one of these, so a field
// left out by the caller clears the stored value.
struct TaskFields {
    std::string kind;  // the board column: "todo", "waiting" or the front end's own
    std::string title;
    std::optional<std::int64_t> due;
    std::string who;
    std::optional<std::int64_t> remind_at;
    std::string who_email;
    bool remind_me = true;
    bool remind_them = false;
    std::string source;  // stored only when the task is created
};

// With an id: edits that task (other columns stay) and answers the id, also
// when no task has it. A changed reminder time (null included) arms the
// reminder again. Without an id: creates an open task above every other one
// (whatever its status) and answers its id. `now` is the creation time.
Result<std::int64_t> save_task(store::Store& store, std::optional<std::int64_t> id, const TaskFields& fields,
                               std::int64_t now);

// The column "done" (exactly) marks the task done, keeping its kind and its
// first done time; any other column becomes its kind and opens it again. An
// unknown id changes nothing.
Status update_task_state(store::Store& store, std::int64_t id, const std::string& column, double position,
                         std::int64_t now);

// Ties the task to a stored letter: source "mail", the letter's id, mailbox and
// Message-ID, and the first 4000 characters of the quote unless it is empty.
// "не найдено: письмо" when the letter or the task is not stored.
Status link_task_to_message(store::Store& store, std::int64_t task_id, std::int64_t message_id,
                            const std::string& quote);

// Files the task in the trash ("срок dd.mm.yyyy" of its due day at UTC+3 as the
// detail) and deletes it, under one hold of the lock. An unknown id files and
// deletes nothing and is no error; a failed filing keeps the task.
Status delete_task(store::Store& store, std::int64_t id, std::int64_t now);

}  // namespace vrk::proposals
