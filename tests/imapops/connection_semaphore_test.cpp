// The per-identity connection limit: fair order, a wait that runs out or is
// abandoned leaves the queue, the registry's keys, and the Google hosts' lower
// limit seen through imap_connect without touching the network.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <vector>

#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/connection_semaphore.hpp"
#include "tests/imap/run_async.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
constexpr DeadlineSecond kTestSecond = std::chrono::microseconds(200);

TEST(ConnectionSemaphore, WaitersAreServedInTheOrderTheyAsked) {
    asio::io_context io;
    auto limit = std::make_shared<ConnectionSemaphore>(1);
    auto held = limit->try_acquire();
    ASSERT_TRUE(held);
    EXPECT_FALSE(limit->try_acquire());

    std::vector<int> served;
    std::vector<std::optional<ConnectionPermit>> permits(3);
    for (int i = 0; i < 3; ++i) {
        asio::co_spawn(io, [&, i]() -> asio::awaitable<void> {
            permits[i] = co_await limit->acquire(24h);
            served.push_back(i);
        }, asio::detached);
    }
    test::run_until(io, [&] { return limit->waiting() == 3; });
    ASSERT_EQ(limit->waiting(), 3u);
    // A newcomer does not jump the queue even at the moment a place comes free.
    held.reset();
    EXPECT_FALSE(limit->try_acquire());
    test::run_until(io, [&] { return served.size() == 1; });
    permits[0].reset();
    test::run_until(io, [&] { return served.size() == 2; });
    permits[1].reset();
    test::run_until(io, [&] { return served.size() == 3; });
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(permits[2] && permits[2]->held());
    permits[2].reset();
    EXPECT_EQ(limit->available(), 1u);
}

TEST(ConnectionSemaphore, AWaitThatRunsOutOrIsAbandonedLeavesTheQueue) {
    asio::io_context io;
    auto limit = std::make_shared<ConnectionSemaphore>(1);
    auto held = limit->try_acquire();

    auto timed_out = test::run_async(io, limit->acquire(1ms));
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(limit->waiting(), 0u);

    // Abandoned by a step deadline around it, as a caller's own step does.
    auto abandoned = [&]() -> asio::awaitable<Result<int>> {
        auto permit = co_await limit->acquire(24h);
        co_return permit ? 1 : 0;
    };
    auto cut = test::run_async(io, timed_step("вход в ящик", 30, abandoned(), kTestSecond));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text(), "IMAP: сервер не отвечает (вход в ящик) — timeout 30 с");
    EXPECT_EQ(limit->waiting(), 0u);

    held.reset();
    EXPECT_EQ(limit->available(), 1u) << "a place freed after the waiters left goes back to the pool";
}

TEST(ConnectionSemaphore, RegistryKeysOnTheHostAsGivenAndTheLoginInLowerCase) {
    EXPECT_EQ(connection_semaphore("imap.example.org", "Anna@Example.org"),
              connection_semaphore("imap.example.org", "anna@example.org"));
    EXPECT_EQ(connection_semaphore("imap.example.org", "ПОЧТА@example.org"),
              connection_semaphore("imap.example.org", "почта@example.org"));
    EXPECT_NE(connection_semaphore("IMAP.example.org", "anna@example.org"),
              connection_semaphore("imap.example.org", "anna@example.org"));

    const struct {
        const char* host;
        std::size_t permits;
    } cases[] = {
        {"imap.gmail.com", 3}, {"imap.googlemail.com", 3}, {"google.example", 3},
        {"IMAP.GMAIL.COM", 8},  // a plain, case-sensitive test, as the limit has always been
        {"imap.yandex.ru", 8},  {"127.0.0.1", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connection_permits_for(c.host), c.permits) << c.host;
        EXPECT_EQ(connection_semaphore(c.host, "limit-test")->capacity(), c.permits) << c.host;
    }
}

TEST(ConnectionSemaphore, AGoogleHostLetsThreeSessionsInAndTheFourthWaitsInVain) {
    asio::io_context io;
    auto limit = connection_semaphore("imap.gmail.com", "fourth@gmail.com");
    std::vector<ConnectionPermit> taken;
    for (int i = 0; i < 3; ++i) {
        auto permit = limit->try_acquire();
        ASSERT_TRUE(permit);
        taken.push_back(std::move(*permit));
    }
    // No place comes free, so no connection is even tried.
    auto session = test::run_async(io, imap_connect("imap.gmail.com", 993, "Fourth@gmail.com",
                                                    ImapAuth::Password{"x"}, ImapPace{kTestSecond, kTestSecond}));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().text(), "IMAP: все 3 подключений к ящику заняты загрузкой — ждал 90 с, timeout");
    EXPECT_EQ(limit->waiting(), 0u);
}

}  // namespace
}  // namespace vrk::mail
