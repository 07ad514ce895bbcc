/*
 * Alternates letters::send_due_letters with a wait, starting with a send, and drops the outcome of
 * each round so that a failure does not end the loop. Without an AppState it returns at once.
 */
#include "app/startup/scheduled_sender.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>

#include "app/letters/letter_sending.hpp"
#include "app/shell/app_state.hpp"

namespace vrk::startup {
namespace {

std::atomic<std::chrono::seconds::rep> g_send_tick{kSendTick.count()};

}  // namespace

Status set_send_tick(std::chrono::seconds tick) {
    if (tick < std::chrono::seconds{1}) return CoreError::other("такт отправки короче секунды");
    g_send_tick = tick.count();
    return {};
}

std::chrono::seconds send_tick() { return std::chrono::seconds{g_send_tick.load()}; }

boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app, WaitTick wait) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    do {
        (void)co_await letters::send_due_letters(app, *state);
    } while (co_await wait(send_tick()));
}

boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app) {
    WaitTick timer_wait = [](std::chrono::seconds tick) -> boost::asio::awaitable<bool> {
        // The expiry is relative to this moment, so the tick counts from the end of a round: with
        // a tick of 30, a round of 4 seconds is followed by the next 34 seconds after it began.
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, tick);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_return true;
    };
    co_await scheduled_sender(app, std::move(timer_wait));
}

}  // namespace vrk::startup
