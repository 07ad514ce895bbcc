/*
 * Turns due tasks into reminders. remind_due_tasks reads them in one store job, notifies the user
 * itself and spawns remind_task_assignee for each letter to the person responsible, without
 * waiting for it. That coroutine runs send_reminder, which reads the grounds, picks a mailbox,
 * composes, sends and records, stopping at the first error; whichever way it ends, the result or
 * the error's text becomes one event for the user. Store access goes through blocking jobs.
 */
#include "app/startup/task_reminders.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "app/letters/letter_sending.hpp"
#include "app/letters/task_reminder_letter.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/letters/message_detail_read.hpp"
#include "core/persons/user_identity.hpp"
#include "core/proposals/task_rows.hpp"

namespace vrk::startup {
namespace {

namespace asio = boost::asio;

// What the letter is written from, read in one store job.
struct LetterGrounds {
    // Empty when the task came from no letter or that letter cannot be read; accounts and
    // identity, in contrast, are required, and failing to read them stops the reminder.
    std::optional<mail::MessageDetail> source;
    std::vector<mail::AccountSummary> accounts;
    persons::UserIdentity identity;
};

Result<LetterGrounds> read_grounds(store::Store& store, const proposals::TaskDto& task) {
    LetterGrounds grounds;
    // A source letter deleted since is no failure: the reminder goes out
    // without thread headers.
    if (task.message_id)
        if (auto detail = mail::message_detail(store, *task.message_id)) grounds.source = std::move(*detail);
    auto accounts = mail::list_accounts(store);
    if (!accounts) return std::move(accounts).error();
    grounds.accounts = std::move(*accounts);
    auto identity = persons::user_identity(store);
    if (!identity) return std::move(identity).error();
    grounds.identity = std::move(*identity);
    return grounds;
}

// The task's own mailbox when it still exists, else the first real one.
Result<mail::AccountSummary> sending_mailbox(const std::vector<mail::AccountSummary>& accounts,
                                             const std::optional<std::string>& own) {
    // Starting at end() lets a task without a mailbox and one whose mailbox is gone take the same
    // fallback. With the accounts demo, A, B: own B gives B, a deleted own gives A, and own demo
    // is refused below rather than replaced by A.
    auto it = accounts.end();
    if (own) it = std::ranges::find(accounts, *own, &mail::AccountSummary::id);
    if (it == accounts.end())
        it = std::ranges::find_if(accounts, [](const auto& a) { return a.provider != mail::MailProvider::Demo; });
    if (it == accounts.end()) return CoreError::auth("нет ящика для отправки");
    if (it->provider == mail::MailProvider::Demo) return CoreError::imap("из демо-ящика письма не отправляются");
    return *it;
}

// The recipient as the user is told it, or why the letter did not go out.
asio::awaitable<Result<std::string>> send_reminder(const shell::AppHandle& app, shell::AppState& state,
                                                  const proposals::TaskDto& task) {
    // The job refers to this frame's task and state, so it has to be awaited here and not spawned
    // off.
    auto grounds =
        co_await shell::run_blocking(app.runtime(), [&] { return read_grounds(state.store(), task); });
    if (!grounds) co_return std::move(grounds).error();
    auto account = sending_mailbox(grounds->accounts, task.account_id);
    if (!account) co_return std::move(account).error();
    auto composed = letters::compose_reminder_letter(task, grounds->identity, grounds->source);
    auto sent = co_await letters::send_and_file_copy(app, state, *account, std::move(composed.letter));
    if (!sent) co_return std::move(sent).error();
    // The clock is read after the sending, not taken from the cycle, and a letter that failed to
    // go out never gets here, so the task is not marked as notified.
    const std::int64_t now = letters::sending_services(app).now();
    auto recorded = co_await shell::run_blocking(
        app.runtime(), [&] { return proposals::set_task_notified_at(state.store(), task.id, now); });
    if (!recorded) co_return std::move(recorded).error();
    co_return std::move(composed.recipient);
}

}  // namespace

// Task and app are taken by value: the coroutine is spawned detached and may outlive the list and
// the cycle it came from.
asio::awaitable<void> remind_task_assignee(proposals::TaskDto task, shell::AppHandle app) {
    try {
        auto* state = app.managed().find<shell::AppState>();
        if (!state) co_return;
        // Every device of a sync profile holds the same tasks; until this one
        // can be paired with the sync server, it is the only one that sends.
        auto sent = co_await send_reminder(app, *state, task);
        // Success and failure share one event and differ in its text: the title and recipient
        // joined by a dash, or the title and the error after a colon.
        json::Value reminder = json::Value::object();
        reminder["title"] = sent ? "Напоминание отправлено" : "Не удалось отправить напоминание";
        reminder["body"] = sent ? task.title + " — " + *sent : task.title + ": " + sent.error().text();
        (void)events::emit_json_event(app.events(), events::names::kReminder, reminder);
        (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    } catch (...) {
        // Nobody awaits this coroutine, and asio::detached discards an exception, so one that is
        // not recorded here would vanish without a trace.
        shell::record_fault(std::current_exception(), "напоминание о задаче");
    }
}

asio::awaitable<Status> remind_due_tasks(const shell::AppHandle& app, shell::AppState& state,
                                         std::int64_t now) {
    auto due = co_await shell::run_blocking(
        app.runtime(), [&] { return proposals::due_task_reminders(state.store(), now); });
    if (!due) co_return std::move(due).error();
    for (auto& task : *due) {
        if (task.remind_me) {
            (void)app.shell().notify("Напоминание о задаче", task.title);
            // The "due" key is present even for a task without a deadline, then as null.
            json::Value payload = {{"id", task.id},
                                   {"title", task.title},
                                   {"due", task.due ? json::Value(*task.due) : json::Value(nullptr)},
                                   {"who", task.who}};
            (void)events::emit_json_event(app.events(), events::names::kTaskReminder, payload);
        }
        // Independent of remind_me: a task may do both, either or neither. This has to stay the
        // last use of the task in the loop, since the move empties it. Without an address no
        // letter is tried and no outcome reported.
        if (task.remind_them && !task.who_email.empty())
            asio::co_spawn(app.runtime().executor(), remind_task_assignee(std::move(task), app), asio::detached);
    }
    co_return Status{};
}

}  // namespace vrk::startup
