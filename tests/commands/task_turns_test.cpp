// Turns for asynchronous tasks on one thread, step by step: a task that asks
// while the turn is held does not go on until it is given back, and the
// waiting tasks get it in the order they asked. Nothing sleeps.
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/task_turns.hpp"
#include "core/tasks/task_permits.hpp"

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

// The application ends with a place held and a task waiting for it: once the
// loop has stopped, the place given back stays free instead of waking a task
// that will never run again (the wake would reach into the loop's teardown).
TEST(TaskPermits, APlaceFreedAfterTheLoopStoppedWakesNobody) {
    auto io = std::make_unique<asio::io_context>();
    auto permits = std::make_shared<tasks::TaskPermits>(1);
    auto held = permits->try_acquire();
    ASSERT_TRUE(held.has_value());
    bool got = false;
    asio::co_spawn(
        asio::make_strand(*io),
        [&]() -> asio::awaitable<void> {
            auto place = co_await permits->acquire();
            got = true;
        },
        asio::detached);
    io->poll();
    ASSERT_EQ(permits->waiting(), 1u);

    io->stop();
    held.reset();
    EXPECT_EQ(permits->available(), 1u);
    EXPECT_EQ(permits->waiting(), 1u);
    io.reset();  // the waiting task is unwound with its loop and leaves the queue
    EXPECT_FALSE(got);
    EXPECT_EQ(permits->waiting(), 0u);
    EXPECT_EQ(permits->available(), 1u);
}

}  // namespace
}  // namespace vrk::shell
