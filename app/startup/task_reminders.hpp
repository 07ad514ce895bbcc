// The reminder loop's task step: the tasks whose reminder time has come remind
// the user with a desktop notice and "task-reminder", and the person
// responsible with a letter sent in a task of its own, which tells the user
// how it went with "reminder". Which tasks are due, once each, is the store's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/proposals/tasks_list.hpp"

namespace vrk::startup {

// Fails only when the due tasks cannot be read; notices, events and letters
// are not waited for and their failures are the user's to see, not the loop's.
boost::asio::awaitable<Status> remind_due_tasks(const shell::AppHandle& app, shell::AppState& state,
                                                std::int64_t now);

// Writes and sends the reminder letter to the task's person responsible, from
// the task's mailbox or else the first real one, records when the person was
// reminded and reports the outcome with "reminder" and "proposals-updated".
boost::asio::awaitable<void> remind_task_assignee(proposals::TaskDto task, shell::AppHandle app);

}  // namespace vrk::startup
