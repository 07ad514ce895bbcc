// The store lock: a job that fails by a fault leaves the lock poisoned; the next
// taker logs one warning, rolls back what the failed job left open, and goes on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "tests/store/store_fixture.hpp"
#include "tests/support/log_capture.hpp"

using namespace vrk;
using namespace vrk::store;

namespace {

TEST(StoreLock, PoisonIsTakenOverOnceWithAWarning) {
    test::TempDir dir;
    auto store = Store::open_file((dir / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    test::LogCapture log("store");

    // A job that faults in the middle of its transaction.
    std::thread faulting([&] {
        try {
            auto conn = store->lock();
            ASSERT_TRUE(conn->exec_batch("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('half', 'written');").ok());
            throw std::runtime_error("сбой в задании");
        } catch (const std::runtime_error&) {
        }
    });
    faulting.join();

    for (int job = 0; job < 2; ++job) {
        auto conn = store->lock();
        EXPECT_FALSE(conn->in_transaction());
    }
    // The third job can begin a transaction of its own.
    {
        auto conn = store->lock();
        auto tx = Transaction::begin(*conn, Transaction::Kind::Immediate);
        ASSERT_TRUE(tx.ok()) << tx.error().text();
        ASSERT_TRUE(tx->commit().ok());
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning хранилище: замок после паники в другом запросе — продолжаю"});
    EXPECT_FALSE(store->get_setting("half")->has_value());
}

TEST(StoreLock, ReleasingDuringAnEarlierUnwindingDoesNotPoison) {
    test::TempDir dir;
    auto store = Store::open_file((dir / "vrk.sqlite").string());
    test::LogCapture log("store");
    struct TakesLockWhileUnwinding {
        Store* store;
        ~TakesLockWhileUnwinding() { auto conn = store->lock(); }
    };
    try {
        TakesLockWhileUnwinding cleanup{&*store};
        throw std::runtime_error("сбой");
    } catch (const std::runtime_error&) {
    }
    { auto conn = store->lock(); }
    EXPECT_TRUE(log.lines().empty());
}

TEST(StoreLock, SerialisesJobsFromManyThreads) {
    test::TempDir dir;
    auto store = Store::open_file((dir / "vrk.sqlite").string());
    ASSERT_TRUE(store->set_setting("counter", "0").ok());
    std::vector<std::thread> jobs;
    for (int t = 0; t < 8; ++t)
        jobs.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto conn = store->lock();
                ASSERT_TRUE(conn->execute("UPDATE settings SET value = CAST(value AS INTEGER) + 1 WHERE key = 'counter'")
                                .ok());
            }
        });
    for (auto& j : jobs) j.join();
    EXPECT_EQ(store->get_setting("counter")->value_or(""), "400");
}

}  // namespace
