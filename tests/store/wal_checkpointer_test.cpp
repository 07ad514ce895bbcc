// The log of a file store is copied back by the background checkpointer, so a
// stream of commits keeps the -wal file small without any writer doing the copy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/store/connection.hpp"
#include "core/store/wal_checkpointer.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::store {
namespace {

using namespace std::chrono_literals;

constexpr int kPage = 4096;

Connection open_wal(const std::filesystem::path& file) {
    auto conn = Connection::open(file.string());
    EXPECT_TRUE(conn.ok());
    EXPECT_TRUE(conn->exec_batch("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;").ok());
    EXPECT_TRUE(conn->exec_batch("CREATE TABLE t (b BLOB)").ok());
    return std::move(*conn);
}

// One commit of about 40 pages.
void write_pages(Connection& conn) {
    ASSERT_TRUE(conn.execute("INSERT INTO t (b) VALUES (zeroblob(?1))", {40 * kPage}).ok());
}

TEST(WalCheckpointer, EveryCommitOverTheThresholdIsCopiedBackAndTheLogStaysSmall) {
    test::TempDir dir;
    const auto file = dir / "vrk.sqlite";
    Connection conn = open_wal(file);
    auto checkpointer = WalCheckpointer::start(conn.handle(), file.string(), 16);
    ASSERT_NE(checkpointer, nullptr);

    for (std::uint64_t i = 1; i <= 20; ++i) {
        write_pages(conn);
        ASSERT_TRUE(checkpointer->wait_for_checkpoints(i, 10s)) << "commit " << i;
    }
    // 20 commits of 40 pages went through the log; copied back after each, it
    // was restarted by the next writer instead of growing to 800 pages.
    EXPECT_LT(std::filesystem::file_size(file.string() + "-wal"), 100u * kPage);
    EXPECT_GE(std::filesystem::file_size(file), 800u * kPage);

    // Nothing is left for a checkpoint to copy.
    auto left = conn.query_row("PRAGMA wal_checkpoint(PASSIVE)", {},
                               [](const Row& r) { return r.integer(1) - r.integer(2); });
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(*left, 0);
}

TEST(WalCheckpointer, SmallCommitsAskForNothingAndStoppingGivesTheAutomaticCheckpointBack) {
    test::TempDir dir;
    const auto file = dir / "vrk.sqlite";
    Connection conn = open_wal(file);
    {
        auto checkpointer = WalCheckpointer::start(conn.handle(), file.string(), 1000);
        ASSERT_NE(checkpointer, nullptr);
        write_pages(conn);
        EXPECT_FALSE(checkpointer->wait_for_checkpoints(1, 50ms));
        EXPECT_EQ(checkpointer->checkpoints_done(), 0u);
    }
    // With the hook gone the connection commits as before.
    write_pages(conn);
    auto rows = conn.query_row("SELECT COUNT(*) FROM t", {}, [](const Row& r) { return r.integer(0); });
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(*rows, 2);
}

TEST(WalCheckpointer, AFileThatCannotBeOpenedLeavesTheAutomaticCheckpoint) {
    test::TempDir dir;
    Connection conn = open_wal(dir / "vrk.sqlite");
    EXPECT_EQ(WalCheckpointer::start(conn.handle(), (dir / "missing" / "x.sqlite").string()), nullptr);
}

}  // namespace
}  // namespace vrk::store
