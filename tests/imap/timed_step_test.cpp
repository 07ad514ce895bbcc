// The step deadline: a step that ends in time keeps its own result, one that
// overruns is abandoned with the user's text, and a deadline past the clock's
// range is none. One "second" lasts a tenth of a millisecond here.
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <limits>

#include "core/mail/imap/timed_step.hpp"
#include "tests/imap/run_async.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
constexpr DeadlineSecond kTestSecond = std::chrono::microseconds(100);

asio::awaitable<Result<int>> answer(Result<int> value) { co_return value; }

// Never ends by itself; tells whether it was abandoned.
asio::awaitable<Result<int>> hang(bool& abandoned) {
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(24));
    auto [error] = co_await forever.async_wait(asio::as_tuple(asio::use_awaitable));
    abandoned = error == asio::error::operation_aborted;
    co_return 0;
}

TEST(TimedStep, KeepsTheResultOfAStepThatEndsInTime) {
    asio::io_context io;
    auto ok = test::run_async(io, timed_step("список писем", 120, answer(7), kTestSecond));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);
    auto failed = test::run_async(io, timed_step("список писем", 120, answer(CoreError::imap("no response: x")), kTestSecond));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "IMAP: no response: x");
    auto unbounded = test::run_async(io, timed_step("x", std::numeric_limits<std::uint64_t>::max(), answer(1)));
    EXPECT_TRUE(unbounded);
}

TEST(TimedStep, AbandonsAnOverrunStepWithTheUsersText) {
    asio::io_context io;
    bool abandoned = false;
    auto result = test::run_async(io, timed_step("загрузка писем", 240, hang(abandoned), kTestSecond));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Imap);
    EXPECT_EQ(result.error().text(), "IMAP: сервер не отвечает (загрузка писем) — timeout 240 с");
    EXPECT_TRUE(abandoned);
}

}  // namespace
}  // namespace vrk::mail
