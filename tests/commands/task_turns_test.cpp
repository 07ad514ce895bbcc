// Turns for asynchronous tasks on one thread, step by step: a task that asks
// while the turn is held does not go on until it is given back, and the
// waiting tasks get it in the order they asked. Nothing sleeps.
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <string>
#include <vector>

#include "app/shell/task_turns.hpp"

namespace vrk::shell {
namespace {

namespace asio = boost::asio;

TEST(TaskTurns, OneHolderAtATimeAndTheWaitingInTheirOrder) {
    asio::io_context io;
    TaskTurns turns;
    std::vector<std::string> held;
    // Each task takes the turn, notes it and keeps it until the test lets the next one have it.
    auto task = [&](std::string name) -> asio::awaitable<void> {
        co_await turns.take();
        held.push_back(std::move(name));
    };
    for (const char* name : {"первый", "второй", "третий"})
        asio::co_spawn(io, task(name), asio::detached);
    io.poll();
    EXPECT_EQ(held, (std::vector<std::string>{"первый"}));

    turns.give_back();
    io.poll();
    EXPECT_EQ(held, (std::vector<std::string>{"первый", "второй"}));
    turns.give_back();
    io.poll();
    EXPECT_EQ(held, (std::vector<std::string>{"первый", "второй", "третий"}));

    // Given back by the last holder, the turn is free for the next one at once.
    turns.give_back();
    asio::co_spawn(io, task("четвёртый"), asio::detached);
    io.restart();  // it ran out of work with the third task
    io.poll();
    EXPECT_EQ(held.back(), "четвёртый");
}

TEST(TaskTurns, AScopeGivesTheTurnBackHoweverTheTaskLeaves) {
    asio::io_context io;
    TaskTurns turns;
    bool second = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await turns.take();
            TurnHeld held(turns);
            throw std::runtime_error("сбой внутри");
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await turns.take();
            second = true;
        },
        asio::detached);
    io.poll();
    EXPECT_TRUE(second);
}

// A waiter whose task is cancelled gives up without the turn and leaves the
// queue: the turn goes past it to the next one, instead of to nobody.
TEST(TaskTurns, ACancelledWaiterLeavesTheQueueWithoutTheTurn) {
    asio::io_context io;
    TaskTurns turns;
    std::vector<std::string> seen;
    auto task = [&](std::string name) -> asio::awaitable<void> {
        try {
            co_await turns.take();
            seen.push_back(name);
        } catch (const boost::system::system_error&) {
            seen.push_back(name + " отменён");
        }
    };
    asio::cancellation_signal cancel;
    asio::co_spawn(io, task("первый"), asio::detached);
    asio::co_spawn(io, task("второй"), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
    asio::co_spawn(io, task("третий"), asio::detached);
    io.poll();
    cancel.emit(asio::cancellation_type::terminal);
    io.poll();
    EXPECT_EQ(seen, (std::vector<std::string>{"первый", "второй отменён"}));

    turns.give_back();
    io.poll();
    EXPECT_EQ(seen, (std::vector<std::string>{"первый", "второй отменён", "третий"}));
}

}  // namespace
}  // namespace vrk::shell
