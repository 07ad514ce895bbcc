#include "app/startup/background_tasks.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <exception>
#include <string>

#include "app/chats/session_restore.hpp"
#include "app/letters/letter_files.hpp"
#include "app/models/personal_gateway.hpp"
#include "app/org_models/org_model_refresh.hpp"
#include "app/secrets/vault.hpp"
#include "app/semantic/model_download.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/crash_report.hpp"
#include "app/startup/letter_reminders.hpp"
#include "app/startup/mailbox_watchers.hpp"
#include "app/startup/org_restore.hpp"
#include "app/startup/refresh_loop.hpp"
#include "app/startup/reminder_loop.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/time/unix_time.hpp"
#include "core/trash/trash_purge.hpp"

namespace vrk::startup {
namespace {

// The trash is purged after this many tasks have been started.
constexpr std::size_t kPurgeAfter = 7;

// Task 3: the default provider's gateway in place of the demonstration one.
boost::asio::awaitable<void> install_default_gateway_at_start(shell::AppHandle app) {
    if (auto* state = app.managed().find<shell::AppState>()) co_await models::install_default_gateway(app.runtime(), *state);
}

boost::asio::awaitable<void> guarded(std::string name, TaskBody body, shell::AppHandle app) {
    try {
        co_await body(app);
    } catch (...) {
        shell::record_fault(std::current_exception(), "фоновая задача " + name);
    }
}

}  // namespace

// An empty body waits for its subsystem: the Telegram client.
BackgroundTasks background_tasks() {
    return {{
        {"tg_start", {}},
        {"connect_org_and_chats",
         [](shell::AppHandle app) -> boost::asio::awaitable<void> {
             co_await restore_org_sessions(app, secrets::app_vault(), org_models::start_org_tasks);
             co_await chats::connect_chats_at_start(app);
         }},
        {"install_default_gateway", install_default_gateway_at_start},
        {"refresh_contacts_at_start", refresh_contacts_at_start},
        {"switch_semantic_index", semantic::resume_semantic_index},
        {"watch_all_mailboxes", [](shell::AppHandle app) { return watch_all_mailboxes(app); }},
        {"vip_and_reply_reminders", [](shell::AppHandle app) { return letter_reminder_loop(app); }},
        // The loop's meeting step waits for the calendar store's due reminders.
        {"meeting_and_task_reminders", [](shell::AppHandle app) { return meeting_reminder_loop(app); }},
        {"refresh_loop", [](shell::AppHandle app) { return refresh_loop(app); }},
    }};
}

void start_background_tasks(const shell::AppHandle& app, const BackgroundTasks& tasks, std::int64_t now,
                            const SpawnTask& spawn) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (i == kPurgeAfter) {
            // Items deleted more than 30 days ago go for good; a failure leaves
            // them until the next start, which is all the purge promises.
            if (auto* state = app.managed().find<shell::AppState>()) (void)trash::purge_trash_before(state->store(), now);
        }
        if (tasks[i].body) spawn(tasks[i].name, guarded(std::string(tasks[i].name), tasks[i].body, app));
    }
}

void start_background_tasks(const shell::AppHandle& app, const BackgroundTasks& tasks, std::int64_t now) {
    // Each task on a strand of its own, so the tasks run side by side.
    start_background_tasks(app, tasks, now, [&runtime = app.runtime()](std::string_view, boost::asio::awaitable<void> task) {
        boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::detached);
    });
}

void start_background_tasks(const shell::AppHandle& app) {
    start_background_tasks(app, background_tasks(), time::unix_seconds_now());
    boost::asio::co_spawn(app.runtime().executor(),
                          guarded("prune_letter_files", prune_letter_files_at_start, app), boost::asio::detached);
}

boost::asio::awaitable<void> prune_letter_files_at_start(shell::AppHandle app) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    auto logger = log::module_logger("vrk_lib::background");
    auto pruned = co_await letters::prune_letter_files(app, *state);
    if (!pruned) {
        logger->warn("файлы писем: {}", pruned.error().text());
        co_return;
    }
    if (*pruned != 0) logger->info("файлы писем: удалено {}", *pruned);
}

boost::asio::awaitable<void> refresh_contacts_at_start(shell::AppHandle app) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    auto logger = log::module_logger("vrk_lib::background");
    auto rebuilt = co_await app.runtime().run_blocking([state] { return mail::rebuild_contacts(state->store()); });
    if (!rebuilt) {
        logger->warn("книга контактов: {}", rebuilt.error().text());
        co_return;
    }
    logger->info("книга контактов: {}", *rebuilt);
    (void)events::emit_i64_event(app.events(), events::names::kContactsUpdated, *rebuilt);
}

}  // namespace vrk::startup
