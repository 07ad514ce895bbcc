/*
 * Updates the done mark and the reminder marks of stored tasks. Handing out reminders takes two
 * stages: the due ids are collected and flagged under one lock, then the full task list is read
 * and cut down to those ids. The flag notified decides whether a reminder is due, while
 * notified_at is a separate time that the selection here does not look at.
 */
#include "core/proposals/task_rows.hpp"

#include <algorithm>
#include <optional>

#include "core/store/store.hpp"

namespace vrk::proposals {

Status set_task_status(store::Store& store, std::int64_t id, bool done, std::int64_t now) {
    auto conn = store.lock();
    // Reopening binds NULL, which clears done_at. Marking a task that is already done moves
    // done_at to the new time.
    VRK_TRY(conn->execute("UPDATE tasks SET status = ?2, done_at = ?3 WHERE id = ?1",
                          {id, done ? "done" : "open", done ? store::SqlParam(now) : store::SqlParam(nullptr)}));
    return {};
}

Result<std::vector<TaskDto>> due_task_reminders(store::Store& store, std::int64_t now) {
    std::vector<std::int64_t> marked;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(auto due, conn->query_rows("SELECT id FROM tasks WHERE status = 'open' AND notified = 0 AND "
                                                  "remind_at IS NOT NULL AND remind_at <= ?1",
                                                  {now}, [](const store::Row& r) -> std::optional<std::int64_t> {
                                                      // A row whose id cannot be read becomes an empty
                                                      // entry, skipped below, so it does not hold back the
                                                      // other reminders.
                                                      try {
                                                          return r.integer(0);
                                                      } catch (const store::RowError&) {
                                                          return std::nullopt;
                                                      }
                                                  }));
        for (const auto& id : due) {
            if (!id) continue;
            VRK_TRY(conn->execute("UPDATE tasks SET notified = 1 WHERE id = ?1", {*id}));
            marked.push_back(*id);
        }
    }
    // The block above has released the lock by now, because list_tasks takes it itself. A task
    // deleted in between is simply missing from the result.
    VRK_TRY_ASSIGN(auto tasks, list_tasks(store));
    std::erase_if(tasks,
                  [&](const TaskDto& t) { return std::find(marked.begin(), marked.end(), t.id) == marked.end(); });
    return tasks;
}

Status set_task_notified_at(store::Store& store, std::int64_t id, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("UPDATE tasks SET notified_at = ?2 WHERE id = ?1", {id, now}));
    return {};
}

}  // namespace vrk::proposals
