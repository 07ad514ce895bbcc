/*
 * Implements WaitClock with the standard steady clock, the system's wall time and Asio timers;
 * here sleep and watch are the same timer wait.
 */
#include "core/time/wait_clock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/time/unix_time.hpp"

namespace vrk::time {
namespace {

boost::asio::awaitable<void> timer_wait(WaitClock::Duration span) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, span);
    // as_tuple returns the timer's error as a value, dropped here, so cancelling a pending wait
    // does not make it throw.
    co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
}

class SteadyClock final : public WaitClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::int64_t unix_ms() const override { return unix_ms_now(); }
    boost::asio::awaitable<void> sleep(Duration span) override { return timer_wait(span); }
    boost::asio::awaitable<void> watch(Duration span) override { return timer_wait(span); }
};

}  // namespace

std::shared_ptr<WaitClock> steady_clock() {
    // Created on the first call, with initialisation safe across threads; the object has no
    // fields, so callers can share it.
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

}  // namespace vrk::time
