// The access layer: binding, the three ways of reading, and the exact texts of
// its failures, which reach the user after "хранилище: ".
#include <gtest/gtest.h>

#include "core/store/connection.hpp"

using namespace vrk;
using namespace vrk::store;

namespace {

// Each test starts on its own in-memory database whose three rows are picked for what they
// provoke: row 1 reads well, row 2 has a null name and a port too big for 16 bits, row 3 a
// negative port. Tests change rows through execute and read them through query_row, query_rows or
// scan, handing in a function that turns a Row into a value. Failures come back as a Result, and
// the tests compare its text. The later tests cover transactions and the reuse of statements, so
// there the order of calls inside a test matters.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps gtest from running the test body, so no test works on
        // an unopened connection.
        auto opened = Connection::open(":memory:");
        ASSERT_TRUE(opened.ok());
        conn = std::move(*opened);
        ASSERT_TRUE(conn.exec_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, port INTEGER, blob BLOB);"
                                    "INSERT INTO t VALUES (1, 'один', 143, x'00ff');"
                                    "INSERT INTO t VALUES (2, NULL, 70000, NULL);"
                                    "INSERT INTO t VALUES (3, 'три', -1, NULL);")
                        .ok());
    }
    Connection conn;
};

std::string error_text(const CoreError& e) { return e.text(); }

TEST_F(ConnectionTest, FailureTextsOfTheLayer) {
    struct Case {
        const char* what;
        // The cases differ in what they call and capture, so std::function gives them one type.
        // That fixes the result to a 64-bit count, which is why the readers below convert their
        // values.
        std::function<Result<std::uint64_t>()> run;
        const char* text;
    };
    // The statement selects four columns only to put port at index 3, the index the expected text
    // must name. For id 2 the value 70000 exceeds 65535.
    auto row_u16 = [&](int id) {
        return conn.query_row("SELECT id, name, blob, port FROM t WHERE id = ?1", {id},
                              [](const Row& r) { return std::uint64_t{r.u16(3)}; });
    };
    // With three values for one parameter the text says "Got 2": it names the first value that
    // finds no place, not how many were passed.
    std::vector<Case> cases = {
        {"two statements", [&] { return conn.execute("SELECT 1; SELECT 2"); }, "хранилище: Multiple statements provided"},
        {"too few values", [&] { return conn.execute("UPDATE t SET name = 'x' WHERE id = ?1"); },
         "хранилище: Wrong number of parameters passed to query. Got 0, needed 1"},
        {"too many values", [&] { return conn.execute("UPDATE t SET name = 'x' WHERE id = ?1", {1, 2, 3}); },
         "хранилище: Wrong number of parameters passed to query. Got 2, needed 1"},
        {"value for none", [&] { return conn.execute("UPDATE t SET name = 'x'", {1}); },
         "хранилище: Wrong number of parameters passed to query. Got 1, needed 0"},
        {"execute with a row", [&] { return conn.execute("SELECT id FROM t"); },
         "хранилище: Execute returned results - did you mean to call query?"},
        {"no row", [&] {
             return conn.query_row("SELECT id FROM t WHERE id = ?1", {99},
                                   [](const Row& r) { return static_cast<std::uint64_t>(r.integer(0)); });
         }, "хранилище: Query returned no rows"},
        {"null as text", [&] {
             // The reader returns a plain number, so a failed read cannot leave through its return
             // value; query_row still has to hand it back as a failed Result.
             return conn.query_row("SELECT name FROM t WHERE id = 2", {},
                                   [](const Row& r) { return std::uint64_t{r.text(0).size()}; });
         }, "хранилище: Invalid column type Null at index: 0, name: name"},
        {"port out of range", [&] { return row_u16(2); }, "хранилище: Integer 70000 out of range at index 3"},
        {"negative u32", [&] {
             // -1 fits the stored 64-bit integer but not u32, where an unchecked cast would give
             // 4294967295.
             return conn.query_row("SELECT port FROM t WHERE id = 3", {},
                                   [](const Row& r) { return std::uint64_t{r.u32(0)}; });
         }, "хранилище: Integer -1 out of range at index 0"},
        {"index beyond the row", [&] {
             return conn.query_row("SELECT id FROM t", {}, [](const Row& r) { return std::uint64_t(r.integer(4)); });
         }, "хранилище: Invalid column index: 4"},
        {"bad utf-8", [&] {
             // The bytes are 'A', 0xff, 'B'. Index 1 in the text is the offset of the bad byte,
             // and the closing index 0 is the column.
             return conn.query_row("SELECT CAST(x'41ff42' AS TEXT)", {},
                                   [](const Row& r) { return std::uint64_t{r.text(0).size()}; });
         }, "хранилище: invalid utf-8 sequence of 1 bytes from index 1 at index 0"},
        {"constraint", [&] { return conn.execute("INSERT INTO t (id) VALUES (1)"); },
         "хранилище: UNIQUE constraint failed: t.id"},
    };
    // The cases share one table, so each must fail without changing it: later ones count on the
    // seeded ids and values.
    for (const auto& c : cases) {
        auto result = c.run();
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(error_text(result.error()), c.text) << c.what;
        EXPECT_EQ(result.error().kind(), CoreError::Kind::Storage) << c.what;
    }
}

TEST_F(ConnectionTest, ExecuteCountsChangedRows) {
    EXPECT_EQ(*conn.execute("UPDATE t SET name = 'x' WHERE id = ?1", {42}), 0u);
    // The semicolon and spaces at the end do not count as a second statement. Ids 1 and 2 are
    // below 3, hence two rows.
    EXPECT_EQ(*conn.execute("UPDATE t SET port = port + 1 WHERE id < ?1;  ", {3}), 2u);
    // A SELECT passes through execute as long as it yields no row. SQLite's own change counter
    // still holds 2 from the UPDATE above, so the 0 shows that it is not passed on.
    EXPECT_EQ(*conn.execute("SELECT id FROM t WHERE id = 99"), 0u);
    // One number used twice binds one value.
    EXPECT_EQ(*conn.execute("UPDATE t SET name = ?1 WHERE name = ?1 OR ?1 IS NULL", {nullptr}), 3u);
}

TEST_F(ConnectionTest, ValuesConvertByTheirStorageClass) {
    auto row = conn.query_row("SELECT name, blob, port, 2.5, CAST(7 AS INTEGER), '' FROM t WHERE id = 1", {},
                              [](const Row& r) {
                                  // Column 4 holds the integer 7 and is read as a real, so
                                  // integers widen to 7.0. The empty string in column 5 must come
                                  // out as present, unlike a NULL.
                                  return std::make_tuple(r.text(0), r.bytes(1), r.u16(2), r.real(3), r.real(4),
                                                         r.opt_text(5));
                              });
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(std::get<0>(*row), "один");
    EXPECT_EQ(std::get<1>(*row), (Blob{0x00, 0xff}));
    EXPECT_EQ(std::get<2>(*row), 143);
    EXPECT_EQ(std::get<3>(*row), 2.5);
    EXPECT_EQ(std::get<4>(*row), 7.0);
    EXPECT_EQ(std::get<5>(*row), std::optional<std::string>(""));

    // With MIN, SQLite takes the bare name column from the row that holds the minimum, here row 2.
    // The 64-bit read accepts the 70000 that u16 refuses.
    auto absent = conn.query_row("SELECT name, MIN(port) FROM t WHERE id = 2", {}, [](const Row& r) {
        return std::make_pair(r.opt_text(0), r.opt_integer(1));
    });
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->first.has_value());
    EXPECT_EQ(absent->second, 70000);
    // An aggregate always yields a row.
    auto none = conn.query_row("SELECT MIN(id) FROM t WHERE id > 99", {}, [](const Row& r) { return r.opt_integer(0); });
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

TEST_F(ConnectionTest, CollectFailsWholeWhileScanSkipsTheBadRow) {
    // Row 1 reads well, but the null in row 2 fails the whole call, so its name is not handed out
    // either.
    auto names = conn.query_rows("SELECT name FROM t ORDER BY id", {}, [](const Row& r) { return r.text(0); });
    ASSERT_FALSE(names.ok());
    EXPECT_EQ(names.error().text(), "хранилище: Invalid column type Null at index: 0, name: name");

    std::vector<std::string> scanned;
    // On row 2 text(0) fails before push_back runs, so nothing is added and the scan goes on to
    // row 3. Returning true asks for the next row.
    conn.scan("SELECT name FROM t ORDER BY id", {}, [&](const Row& r) {
        scanned.push_back(r.text(0));
        return true;
    });
    EXPECT_EQ(scanned, (std::vector<std::string>{"один", "три"}));

    std::vector<std::int64_t> first_only;
    conn.scan("SELECT id FROM t ORDER BY id", {}, [&](const Row& r) {
        first_only.push_back(r.integer(0));
        return false;
    });
    EXPECT_EQ(first_only, (std::vector<std::int64_t>{1}));
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted) {
    {
        // Nothing commits this transaction, so the end of the block has to undo the DELETE when tx
        // is destroyed.
        auto tx = Transaction::begin(conn);
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(conn.execute("DELETE FROM t").ok());
    }
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(*conn.query_row("SELECT COUNT(*) FROM t", {}, [](const Row& r) { return r.integer(0); }), 3);
    {
        auto tx = Transaction::begin(conn, Transaction::Kind::Immediate);
        ASSERT_TRUE(conn.execute("DELETE FROM t WHERE id = 3").ok());
        // After a commit the destructor must leave the work alone: three rows less one gives the 2
        // checked below.
        ASSERT_TRUE(tx->commit().ok());
    }
    EXPECT_EQ(*conn.query_row("SELECT COUNT(*) FROM t", {}, [](const Row& r) { return r.integer(0); }), 2);
}

// Statements are compiled once per text and run again; a run must leave nothing
// behind: no open read, no bound value, no stale compiled form.
TEST_F(ConnectionTest, AStatementRunAgainStartsClean) {
    // IS matches NULL with NULL, where = would not, so an empty optional counts the row without a
    // name.
    const auto count = [&](std::optional<std::string> name) {
        return *conn.query_row("SELECT COUNT(*) FROM t WHERE name IS ?1", {name},
                               [](const Row& r) { return r.integer(0); });
    };
    EXPECT_EQ(count("один"), 1);
    EXPECT_EQ(count(std::nullopt), 1);

    // A read stopped after its first row, and the same text run from inside a scan of itself.
    const std::string first_id = "SELECT id FROM t ORDER BY id";
    std::vector<std::int64_t> seen;
    // The inner query takes its first row, 1, while the outer scan stands on 1, 2 and then 3,
    // giving 1,1,2,1,3,1. If both shared one running statement, the inner call would disturb the
    // outer position.
    conn.scan(first_id, {}, [&](const Row& r) {
        seen.push_back(r.integer(0));
        seen.push_back(*conn.query_row(first_id, {}, [](const Row& inner) { return inner.integer(0); }));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 1, 2, 1, 3, 1}));
    // Nothing still reads the table: it can be dropped and made anew with other columns.
    ASSERT_TRUE(conn.exec_batch("DROP TABLE t; CREATE TABLE t (name TEXT, id INTEGER); INSERT INTO t VALUES ('x', 9);")
                    .ok());
    // In the new table id is an ordinary second column and the row's rowid is 1, so 9 shows that
    // the old text now runs against the new columns.
    EXPECT_EQ(*conn.query_row(first_id, {}, [](const Row& r) { return r.integer(0); }), 9);

    // More texts than are kept, then the first again; and the connection moved.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(conn.query_row("SELECT " + std::to_string(i), {}, [](const Row& r) { return r.integer(0); }).ok());
    // Statements kept for the old object must go on working from the new one, for a text run
    // before as well as for one that fails to compile.
    Connection moved = std::move(conn);
    EXPECT_EQ(*moved.query_row(first_id, {}, [](const Row& r) { return r.integer(0); }), 9);
    auto missing = moved.query_row("SELECT id FROM gone", {}, [](const Row& r) { return r.integer(0); });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "хранилище: no such table: gone");
}

}  // namespace
