// An operation raced against a span of the updater's clock: its result when it
// ends first, nothing when the span passes first (the operation is then
// cancelled). The clock is the one tests move by hand.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <optional>
#include <utility>

#include "core/time/wait_clock.hpp"

namespace vrk::updater {

template <class T>
boost::asio::awaitable<std::optional<T>> within(time::WaitClock& clock, time::WaitClock::Duration span,
                                                boost::asio::awaitable<T> operation) {
    using namespace boost::asio::experimental::awaitable_operators;
    auto first = co_await (std::move(operation) || clock.watch(span));
    if (first.index() == 0) co_return std::move(std::get<0>(first));
    co_return std::nullopt;
}

}  // namespace vrk::updater
