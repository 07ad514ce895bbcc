// Counts and existence tests whose statement part the caller chooses: only the
// program's own clauses and tables run; anything else is refused unrun.
#include <gtest/gtest.h>

#include "core/store/row_counts.hpp"
#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

// Seeds two settings and one risk event, then passes wanted and unwanted statement parts to
// count_rows, row_exists and risk_count_query. An accepted part gives a number or a yes or no, and
// a refused one gives a failed Result. The last two checks confirm that the tables came through
// unharmed.
TEST(RowCounts, OnlyTheProgramsOwnStatementsRun) {
    TempDir dir;
    auto store = store::Store::open_file((dir.path() / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto conn = store->lock();
    ASSERT_TRUE(conn->exec_batch("INSERT INTO settings (key, value) VALUES ('facts_ai:v4:1', '[]'), ('x', '1');"
                                 "INSERT INTO risk_events (key, at, event, points) VALUES ('k', 100, 'work', 7);")
                    .ok());

    // Of the two settings only 'facts_ai:v4:1' fits the pattern.
    EXPECT_EQ(store::count_rows(*conn, "FROM settings WHERE key LIKE 'facts_ai:%'").value(), 1);
    // The third clause begins with "FROM summaries", which is accepted by itself further down, so
    // comparing only the start would let the DROP through.
    for (const char* clause : {"FROM settings", "FROM settings WHERE key = ?1", "FROM summaries; DROP TABLE settings"})
        EXPECT_EQ(store::count_rows(*conn, clause).error().kind(), CoreError::Kind::Storage) << clause;

    EXPECT_FALSE(store::row_exists(*conn, "signatures", "s-1").value());
    // Row 'x' does exist in settings, so the failure is about the table name and not about a
    // missing row. An absent row in an accepted table gives false.
    EXPECT_FALSE(store::row_exists(*conn, "settings", "x").ok());
    EXPECT_FALSE(store::row_exists(*conn, "signatures WHERE 1=1 OR id", "x").ok());

    EXPECT_EQ(
        store::risk_count_query(*conn, "SELECT COALESCE(SUM(points), 0) FROM risk_events WHERE at >= ?1", 50).value(),
        7);
    // The event at 100 lies before 500, and SUM over no rows is NULL, which COALESCE turns into 0.
    EXPECT_EQ(
        store::risk_count_query(*conn, "SELECT COALESCE(SUM(points), 0) FROM risk_events WHERE at >= ?1", 500).value(),
        0);
    EXPECT_EQ(store::risk_count_query(*conn, "SELECT COUNT(*) FROM settings WHERE ?1", 1).error().kind(),
              CoreError::Kind::Storage);
    // Nothing refused above ran: the settings are all there.
    EXPECT_EQ(store::count_rows(*conn, "FROM summaries").value(), 0);
    EXPECT_EQ(conn->query_row("SELECT COUNT(*) FROM settings WHERE key IN ('x', 'facts_ai:v4:1')", {},
                              [](const store::Row& r) { return r.integer(0); })
                  .value(),
              2);
}

}  // namespace
}  // namespace vrk::test
