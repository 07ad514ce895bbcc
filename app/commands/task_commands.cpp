/*
 * Runs the task board's commands against the proposals store, which holds all the state; nothing
 * is kept here between calls. Each command that changes a task passes the current Unix time in
 * seconds, read on this side, so the page's clock plays no part. Only the list and the save do
 * work of their own: one filters by account, the other fills in defaults and ties a new task to
 * its letter.
 */
#include "app/commands/task_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "core/proposals/task_rows.hpp"
#include "core/proposals/task_store.hpp"
#include "core/proposals/tasks_list.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

using shell::AppState;

// The bodies are plain functions: the table runs each as a job on the blocking pool.

// Tasks of no mailbox are everyone's; an empty or absent list keeps them all.
Result<std::vector<proposals::TaskDto>> tasks(AppState& state, std::optional<std::vector<std::string>> accounts) {
    VRK_TRY_ASSIGN(auto list, proposals::list_tasks(state.store()));
    // The filter works on the loaded list. For accounts ["a"], a task of "a" and one with no
    // account stay, and a task of "b" is dropped.
    if (accounts && !accounts->empty())
        std::erase_if(list, [&](const proposals::TaskDto& t) {
            return t.account_id && std::find(accounts->begin(), accounts->end(), *t.account_id) == accounts->end();
        });
    return list;
}

// The tie to a letter is a second step: a task whose letter has gone stays,
// made by hand, and the call answers why it has no letter.
Result<std::int64_t> save_task(AppState& state, std::optional<std::int64_t> id, std::string kind, std::string title,
                               std::optional<std::int64_t> due, std::string who, std::optional<std::int64_t> remind_at,
                               std::optional<std::string> who_email, std::optional<bool> remind_me,
                               std::optional<bool> remind_them, std::optional<std::string> source,
                               std::optional<std::int64_t> message_id, std::optional<std::string> quote) {
    // Absent options get their defaults here: remind me yes, remind them no, no address. A source
    // that is absent or anything but "assistant" is stored as "manual".
    const proposals::TaskFields fields{std::move(kind),
                                       std::move(title),
                                       due,
                                       std::move(who),
                                       remind_at,
                                       who_email.value_or(""),
                                       remind_me.value_or(true),
                                       remind_them.value_or(false),
                                       source == "assistant" ? "assistant" : "manual"};
    VRK_TRY_ASSIGN(const auto saved, proposals::save_task(state.store(), id, fields, time::unix_seconds_now()));
    // Only a new task is tied; when an id is given, the letter and quote are ignored. If the tie
    // fails, the caller gets that error in place of the new id.
    if (!id && message_id)
        VRK_TRY(proposals::link_task_to_message(state.store(), saved, *message_id, quote.value_or("")));
    return saved;
}

// Column and position go to the store as sent, with no check here.
Status move_task(AppState& state, std::int64_t id, std::string column, double position) {
    return proposals::update_task_state(state.store(), id, column, position, time::unix_seconds_now());
}

Status set_task_done(AppState& state, std::int64_t id, bool done) {
    return proposals::set_task_status(state.store(), id, done, time::unix_seconds_now());
}

// The moment recorded is when this call runs, not the reminder's due time.
Status mark_task_notified(AppState& state, std::int64_t id) {
    return proposals::set_task_notified_at(state.store(), id, time::unix_seconds_now());
}

Status delete_task(AppState& state, std::int64_t id) {
    return proposals::delete_task(state.store(), id, time::unix_seconds_now());
}

}  // namespace

void register_task_commands(CommandTable& table) {
    table.async<"tasks", "accounts">(tasks);
    // These twelve names pair by position with the parameters of save_task after the state, so a
    // new parameter needs its name at the same place.
    table.async<"save_task", "id", "kind", "title", "due", "who", "remindAt", "whoEmail", "remindMe", "remindThem",
                "source", "messageId", "quote">(save_task);
    table.async<"move_task", "id", "column", "position">(move_task);
    table.async<"set_task_done", "id", "done">(set_task_done);
    table.async<"mark_task_notified", "id">(mark_task_notified);
    table.async<"delete_task", "id">(delete_task);
}

}  // namespace vrk::commands
