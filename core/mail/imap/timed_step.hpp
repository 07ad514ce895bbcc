// The deadline every IMAP step runs under: the step's own result when it ends
// in time, else "сервер не отвечает (<step>) — timeout <seconds> с" of the IMAP
// kind. An overrun step is abandoned at once: its pending operations are
// cancelled, which closes the connection it was using.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "core/error/result.hpp"

namespace vrk::mail {

// How long one second of a step's deadline really lasts: a second in the
// program; tests shorten it so that a deadline passes without a real wait. The
// text of an overrun always names the step's own seconds.
using DeadlineSecond = std::chrono::steady_clock::duration;
inline constexpr DeadlineSecond kRealSecond = std::chrono::seconds(1);

// The seconds of the mail code's operations: those of step deadlines, and
// those of plain waits (for a connection place, between attempts, before the
// Sent copy). Apart, so that a test can shorten the waits while real work
// still runs under real deadlines.
struct ImapPace {
    DeadlineSecond step = kRealSecond;
    DeadlineSecond wait = kRealSecond;
};

// "сервер не отвечает (<step>) — timeout <seconds> с"
CoreError step_timeout_error(const std::string& step, std::uint64_t seconds);

template <class T>
boost::asio::awaitable<Result<T>> timed_step(std::string step, std::uint64_t seconds,
                                             boost::asio::awaitable<Result<T>> operation,
                                             DeadlineSecond second = kRealSecond) {
    using namespace boost::asio::experimental::awaitable_operators;
    using Clock = std::chrono::steady_clock;
    // A deadline past the clock's range is no deadline.
    const auto room = Clock::duration::max() - Clock::now().time_since_epoch();
    if (second.count() <= 0 || seconds >= static_cast<std::uint64_t>(room / second))
        co_return co_await std::move(operation);

    boost::asio::steady_timer deadline(co_await boost::asio::this_coro::executor,
                                       second * static_cast<Clock::rep>(seconds));
    auto first = co_await (std::move(operation) ||
                           deadline.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)));
    if (first.index() == 0) co_return std::move(std::get<0>(first));
    co_return step_timeout_error(step, seconds);
}

}  // namespace vrk::mail
