// Runs a coroutine on the test's io_context until it has finished, while
// whatever else was spawned on that context (a fake server) keeps running.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <stdexcept>

namespace vrk::test {

template <class T>
T run_async(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
    std::optional<T> result;
    std::exception_ptr fault;
    bool finished = false;
    // Results need not be default-constructible, so the value is handed over inside the coroutine.
    auto keep = [](boost::asio::awaitable<T> task, std::optional<T>& out) -> boost::asio::awaitable<void> {
        out.emplace(co_await std::move(task));
    };
    if (io.stopped()) io.restart();  // an earlier task may have let the context run dry
    // Wait for the completion handler itself, not just the value: it refers to this frame.
    boost::asio::co_spawn(io, keep(std::move(task), result), [&](std::exception_ptr e) {
        fault = e;
        finished = true;
    });
    while (!finished)
        if (io.run_one() == 0) throw std::logic_error("the task waits for something that never comes");
    if (fault) std::rethrow_exception(fault);
    return std::move(*result);
}

// Runs the context until the condition holds (or nothing is left to run).
template <class Condition>
void run_until(boost::asio::io_context& io, Condition done) {
    if (io.stopped()) io.restart();
    while (!done())
        if (io.run_one() == 0) return;
}

}  // namespace vrk::test
