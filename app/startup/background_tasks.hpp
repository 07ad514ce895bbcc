// The background work that set-up starts once the managed states exist: nine
// named tasks in a fixed order, each detached on the runtime (nothing waits for
// one or keeps its handle), and, between the seventh and the eighth, the trash
// purge on the set-up thread. What each task does is its own subsystem's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/shell/app_handle.hpp"

namespace vrk::startup {

// A task gets its own copy of the application handle.
using TaskBody = std::function<boost::asio::awaitable<void>(shell::AppHandle)>;

struct BackgroundTask {
    std::string_view name;
    TaskBody body;  // empty while its subsystem is not built; the slot keeps its place
};

// In start order: "tg_start", "connect_org_and_chats", "install_default_gateway",
// "refresh_contacts_at_start", "switch_semantic_index", "watch_all_mailboxes",
// "vip_and_reply_reminders", "meeting_and_task_reminders", "refresh_loop".
using BackgroundTasks = std::array<BackgroundTask, 9>;

// The nine slots with the bodies built so far.
BackgroundTasks background_tasks();

// Starts a task; the application's runs it detached on the runtime's workers.
using SpawnTask = std::function<void(std::string_view name, boost::asio::awaitable<void> task)>;

// Starts every task that has a body, in order, and purges the trash with `now`
// (Unix seconds) after the seventh; the purge's outcome is ignored.
void start_background_tasks(const shell::AppHandle& app, const BackgroundTasks& tasks, std::int64_t now,
                            const SpawnTask& spawn);
// The same on the application's runtime. A fault inside a task ends only that
// task and is recorded like a crash.
void start_background_tasks(const shell::AppHandle& app, const BackgroundTasks& tasks, std::int64_t now);
// The tasks built so far, now; then, detached, the kept sources and opened
// attachments of letters deleted or moved since they were kept are removed.
void start_background_tasks(const shell::AppHandle& app);

// The removal above: the number removed is logged, a failure is logged as a warning.
boost::asio::awaitable<void> prune_letter_files_at_start(shell::AppHandle app);

// Task 4: rebuilds the contact book from the stored letters and address books,
// logs the count ("книга контактов: N") and emits "contacts-updated" with it;
// a failure is logged as a warning and emits nothing.
boost::asio::awaitable<void> refresh_contacts_at_start(shell::AppHandle app);

}  // namespace vrk::startup
