// The reminder loop: every 30 seconds (a session driven by a test may shorten
// the tick), the first time at once and with missed ticks caught up, one cycle
// reminds of the meetings about to start, sends the scheduled letters whose
// time has come and then hands out the due task reminders. What is due, once
// each, is the store's; each step is its own file's (meeting_reminders.hpp,
// letter_sending.hpp, task_reminders.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::startup {

inline constexpr std::chrono::seconds kReminderTick{30};

// The tick from now on, for the whole process; only a session started by a
// test sets it, before the background tasks start. Below one second is refused.
Status set_reminder_tick(std::chrono::seconds tick);
std::chrono::seconds reminder_tick();

// Waits for the next tick; false when the loop is to end.
using WaitTick = std::function<boost::asio::awaitable<bool>(std::chrono::seconds)>;

// The runtime's timer from now on, never ending a loop. Ticks missed while
// the process was suspended or a cycle ran long come one after another.
WaitTick timer_ticks();

// One cycle at `now`: a failed meeting step ends it; a failure of a later step
// is dropped. The next tick tries again.
boost::asio::awaitable<void> run_reminder_cycle(const shell::AppHandle& app, shell::AppState& state,
                                                std::int64_t now);

boost::asio::awaitable<void> meeting_reminder_loop(shell::AppHandle app, WaitTick wait);
// With the runtime's timer, for the life of the process.
boost::asio::awaitable<void> meeting_reminder_loop(shell::AppHandle app);

}  // namespace vrk::startup
