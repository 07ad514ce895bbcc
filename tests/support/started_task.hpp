// Starting a task on the program's runtime and leaving it running, for tests
// that act (move a clock, post as another user) while the task waits; the
// future gives its value once it ends.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <future>
#include <memory>

#include "app/shell/runtime.hpp"

namespace vrk::test {

template <class T>
std::future<T> start_task(shell::Runtime& runtime, boost::asio::awaitable<T> task) {
    auto done = std::make_shared<std::promise<T>>();
    auto future = done->get_future();
    boost::asio::co_spawn(
        runtime.executor(),
        [done, task = std::move(task)]() mutable -> boost::asio::awaitable<void> {
            done->set_value(co_await std::move(task));
        },
        boost::asio::detached);
    return future;
}

}  // namespace vrk::test
