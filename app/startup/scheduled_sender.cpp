#include "app/startup/scheduled_sender.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/letters/letter_sending.hpp"
#include "app/shell/app_state.hpp"

namespace vrk::startup {

boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app, WaitTick wait) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    do {
        (void)co_await letters::send_due_letters(app, *state);
    } while (co_await wait(kSendTick));
}

boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app) {
    WaitTick timer_wait = [](std::chrono::seconds tick) -> boost::asio::awaitable<bool> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, tick);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_return true;
    };
    co_await scheduled_sender(app, std::move(timer_wait));
}

}  // namespace vrk::startup
