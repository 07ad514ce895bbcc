/*
 * Drives the reminder cycle: the loop finds the AppState once, then alternates run_reminder_cycle
 * with a wait until the wait answers false. The tick is a process-wide atomic read again before
 * each wait, so a changed tick takes effect from the next wait on.
 */
#include "app/startup/reminder_loop.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <memory>

#include "app/letters/letter_sending.hpp"
#include "app/startup/meeting_reminders.hpp"
#include "app/startup/task_reminders.hpp"

namespace vrk::startup {
namespace {

std::atomic<std::chrono::seconds::rep> g_reminder_tick{kReminderTick.count()};

}  // namespace

Status set_reminder_tick(std::chrono::seconds tick) {
    // A tick of zero would leave the deadline in timer_ticks standing still and the loop running
    // without a pause. A refused tick leaves the former one in force.
    if (tick < std::chrono::seconds{1}) return CoreError::other("такт напоминаний короче секунды");
    g_reminder_tick = tick.count();
    return {};
}

std::chrono::seconds reminder_tick() { return std::chrono::seconds{g_reminder_tick.load()}; }

boost::asio::awaitable<void> run_reminder_cycle(const shell::AppHandle& app, shell::AppState& state,
                                                std::int64_t now) {
    // Nothing is handed out past a failed meeting step: the letters and tasks
    // stay unclaimed for the next cycle whose store reads work.
    const Status meetings = co_await remind_due_meetings(app, state, now);
    if (!meetings) co_return;
    (void)co_await letters::send_due_letters(app, state, now);
    (void)co_await remind_due_tasks(app, state, now);
}

boost::asio::awaitable<void> meeting_reminder_loop(shell::AppHandle app, WaitTick wait) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    do {
        co_await run_reminder_cycle(app, *state, letters::sending_services(app).now());
    } while (co_await wait(reminder_tick()));
}

WaitTick timer_ticks() {
    // Each deadline follows the previous one rather than the end of the cycle.
    auto next = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    // The deadline sits behind a shared pointer, so copies of this function advance the same one.
    // With a tick of 30, a first cycle lasting 70 seconds finds the deadlines 30 and 60 already
    // past: two more cycles follow without waiting, and the next real wait is for 90.
    return [next](std::chrono::seconds tick) -> boost::asio::awaitable<bool> {
        *next += tick;
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, *next);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_return true;
    };
}

boost::asio::awaitable<void> meeting_reminder_loop(shell::AppHandle app) {
    co_await meeting_reminder_loop(app, timer_ticks());
}

}  // namespace vrk::startup
