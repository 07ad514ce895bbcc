// The five-minute refresh that keeps the user's data fresh without being
// asked: every pass synchronises every mailbox, carries out deferred moves,
// refreshes the chat and organisation data of each account, the calendars,
// the published busy times and the address books. It only orchestrates; each
// step is its subsystem's, and a step whose subsystem is not built is skipped.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::startup {

inline constexpr std::chrono::seconds kRefreshPeriod{300};

// The steps of a pass, in their order; an empty one is skipped.
struct RefreshSteps {
    template <class R>
    using Step = std::function<boost::asio::awaitable<R>(const shell::AppHandle&)>;
    template <class R>
    using AccountStep = std::function<boost::asio::awaitable<R>(const shell::AppHandle&, const std::string& account)>;

    AccountStep<Status> sync_account;               // failure logged "синхронизация <id>: …"
    Step<void> execute_moves;                       // deferred moves, outcome not looked at
    AccountStep<void> sync_chat_meetings;           // outcome not looked at
    AccountStep<void> check_saved_chat_session;     // outcome not looked at
    AccountStep<void> org_refresh_info;             // outcome not looked at
    AccountStep<Status> refresh_people_directory;   // failure logged "справочник <id>: …"
    Step<Status> caldav_sync_all;                   // failure logged "календарь: …"
    Step<void> publish_busy_times;                  // outcome not looked at
    Step<Status> book_sync_all;                     // failure logged "контакты: …"
};

// The steps built so far: the mailbox synchronisation, the deferred moves, the
// saved chat session's check, the CalDAV calendars and the address books.
RefreshSteps refresh_steps();

// One pass: every step waits for the one before; a failure never ends it.
boost::asio::awaitable<void> run_refresh_pass(shell::AppHandle app, const RefreshSteps& steps);

// Waits until `due`; false when the loop is to end.
using WaitUntil = std::function<boost::asio::awaitable<bool>(std::chrono::steady_clock::time_point due)>;
using Now = std::function<std::chrono::steady_clock::time_point()>;

// A pass at once, then each next one kRefreshPeriod after the previous one
// ended. A pass that overran its period is not made up for: against a slow
// server, catching up would run passes back to back for ever.
boost::asio::awaitable<void> refresh_loop(shell::AppHandle app, RefreshSteps steps, Now now, WaitUntil wait_until);
// With the built steps, the steady clock and the runtime's timer, for the life of the process.
boost::asio::awaitable<void> refresh_loop(shell::AppHandle app);

}  // namespace vrk::startup
