// The schema: a fresh file and files left at older versions by earlier releases
// must end with the same schema, keep their rows, and get the data repairs the
// migrations make on the way.
#include <gtest/gtest.h>

#include "tests/store/store_fixture.hpp"

using namespace vrk;
using namespace vrk::store;
using vrk::test::scalar;

namespace {

// Builds database files at chosen versions, opens them through Store, which brings them up to
// date, and then inspects schema and rows with plain SQL. The schema of a newly made file is the
// yardstick for the upgraded ones. Old files are filled over a bare connection in an inner block,
// so that it is closed before Store opens the same path. The tests also cover a file newer than
// the program and a migration that fails halfway.
std::vector<std::string> fresh_schema() {
    // Declared first and so destroyed last, after the lock and the store that use the file inside
    // it.
    test::TempDir dir;
    auto store = Store::open_file((dir / "fresh.sqlite").string());
    EXPECT_TRUE(store.ok());
    auto conn = store->lock();
    return test::schema_snapshot(*conn);
}

TEST(Migrations, FreshFileHasTheFinalSchemaAndReopensWithoutWork) {
    test::TempDir dir;
    // One path serves both opens. The block below closes the first store, so the second one reads
    // what was really left on disk.
    const auto path = (dir / "vrk.sqlite").string();
    {
        auto store = Store::open_file(path);
        ASSERT_TRUE(store.ok()) << store.error().text();
        EXPECT_EQ(store->schema_version(), 57);
        auto conn = store->lock();
        // Our own tables, not counting the full-text index with its shadow tables.
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                "AND name NOT LIKE 'messages_fts%'"),
                  48);
        // 17 from the migrations, and the two that the opening adds for its checks.
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 19);
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 25);
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM task_sync_guard"), 1);
        // The clock has its row from the start and stands at 0, as no task has been recorded yet.
        EXPECT_EQ(scalar(*conn, "SELECT value FROM task_sync_clock WHERE id = 1"), 0);
    }
    // A second open runs nothing (migration 1 again would fail on its own tables).
    auto store = Store::open_file(path);
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store->schema_version(), 57);
}

TEST(Migrations, FileAheadOfThisReleaseOpensUntouched) {
    test::TempDir dir;
    const auto path = (dir / "vrk.sqlite").string();
    { ASSERT_TRUE(Store::open_file(path).ok()); }
    {
        auto conn = Connection::open(path);
        // Version 60 lies above the 57 this program knows. The dropped index is the marker: an
        // opening that rebuilt it would make the last count 1 instead of 0.
        test::exec(*conn, "DROP INDEX messages_without_thread_key; PRAGMA user_version = 60;");
    }
    auto store = Store::open_file(path);
    ASSERT_TRUE(store.ok());
    // The number must stay as found; lowering it to 57 would misstate what the file holds.
    EXPECT_EQ(store->schema_version(), 60);
    EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'messages_without_thread_key'"), 0);
}

TEST(Migrations, OlderFilesUpgradeToTheFreshSchemaAndKeepTheirRows) {
    const auto fresh = fresh_schema();
    // The starting points lie far apart, so each file runs a different stretch of the migrations.
    // All must end in the one schema taken above.
    for (int version : {2, 9, 41, 52, 54}) {
        SCOPED_TRACE("version " + std::to_string(version));
        test::TempDir dir;
        const auto path = (dir / "old.sqlite").string();
        {
            auto conn = test::build_file_at(path, version);
            // The inserts name their columns because the same text has to work on tables of every
            // version in the list. The word "postavshik" stands only in from_addr, so the search
            // further down can match through nothing else.
            test::exec(conn,
                       "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a1', 'custom', "
                       "'me@firma.ru', 'Работа', 1);"
                       "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
                       "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, from_name, from_addr, "
                       "subject, date, body_text) VALUES (1, 'a1', 1, 10, '<m1@x>', 'Иван', 'ivan@postavshik.ru', "
                       "'Счёт', 1000, 'Оплатите счёт');");
        }
        auto store = Store::open_file(path);
        ASSERT_TRUE(store.ok()) << store.error().text();
        auto conn = store->lock();
        EXPECT_EQ(test::schema_snapshot(*conn), fresh);
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM messages WHERE subject = 'Счёт'"), 1);
        // Letters stored before the final full-text form are found in it,
        // by sender address too.
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH '\"postavshik\"*'"), 1);
    }
}

TEST(Migrations, MeetingTasksGetTheirSourceAndTitle) {
    test::TempDir dir;
    const auto path = (dir / "old.sqlite").string();
    {
        auto conn = test::build_file_at(path, 41);
        // The accounts row is given by position and fits the table only as it is at version 41.
        // Task 1 has a meeting title in its quote, task 2 points to letter 5, and task 3 has
        // neither; the migration has to tell them apart by that.
        test::exec(conn,
                   "INSERT INTO accounts VALUES ('a1', 'custom', 'me@firma.ru', 'Работа', 1, NULL, NULL, '');"
                   "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
                   "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, date) "
                   "VALUES (5, 'a1', 1, 3, '<m5@x>', 100);"
                   "INSERT INTO tasks (id, kind, title, quote, created_at) VALUES "
                   "(1, 'task', 'Смета', 'Протокол встречи «Бюджет» от 3 марта', 1);"
                   "INSERT INTO tasks (id, kind, title, message_id, quote, created_at) VALUES "
                   "(2, 'task', 'Ответить', 5, 'Пришлите счёт', 1);"
                   "INSERT INTO tasks (id, kind, title, quote, created_at) VALUES (3, 'task', 'Своё', '', 1);");
    }
    auto store = Store::open_file(path);
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto conn = store->lock();
    // text() fails on NULL, so this read also proves that the three columns are filled in each
    // task, if only with empty strings.
    auto rows = conn->query_rows("SELECT source, source_title, source_ref FROM tasks ORDER BY id", {},
                                 [](const Row& r) { return r.text(0) + "|" + r.text(1) + "|" + r.text(2); });
    ASSERT_TRUE(rows.ok());
    // The mail task also takes its letter's Message-ID as reference.
    EXPECT_EQ(*rows, (std::vector<std::string>{"meeting|Бюджет|", "mail||<m5@x>", "manual||"}));
    // Each of the three tasks, whatever its source, ends up with a sync entry numbered 1.
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM task_sync_entries WHERE local_seq = 1"), 3);
}

TEST(Migrations, SyncEntriesForTasksAndRecentProposals) {
    test::TempDir dir;
    const auto path = (dir / "old.sqlite").string();
    {
        auto conn = test::build_file_at(path, 52);
        // Each proposal differs in one respect: the first is new and made now, the second was made
        // at second 1000 of 1970, the third is recent but expired. The current time comes from
        // SQLite because "recent" is measured against the clock, and a fixed date would grow old.
        test::exec(conn,
                   "INSERT INTO tasks (id, kind, title, created_at, source) VALUES (1, 'task', 'Своё', 1, 'manual');"
                   "INSERT INTO tasks (id, account_id, kind, title, created_at, source, source_ref) VALUES "
                   "(2, 'a1', 'task', 'Почтовая', 1, 'mail', '<x@y>');"
                   "INSERT INTO proposals (id, fingerprint, account_id, kind, quote, title, start, status, created_at) "
                   "VALUES (1, 'f1', 'a1', 'task', 'q', 'Новая', 0, 'new', CAST(strftime('%s','now') AS INTEGER)),"
                   "(2, 'f2', 'a1', 'task', 'q', 'Старая', 0, 'new', 1000),"
                   "(3, 'f3', 'a1', 'task', 'q', 'Истекла', 0, 'expired', CAST(strftime('%s','now') AS INTEGER));");
    }
    auto store = Store::open_file(path);
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto conn = store->lock();
    // Migration 53 gives the local task its entry; 55 gives the mail task one.
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM task_sync_entries WHERE task_id = 1 AND local_seq = 1"), 1);
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM task_sync_entries WHERE task_id = 2 AND local_seq = 1"), 1);
    // The length 34 is "t-" and 32 more characters. The GLOB pattern checks only the first of
    // these as a hex digit, since its star takes any rest.
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM task_sync_entries WHERE sync_id GLOB 't-[0-9a-f]*' "
                            "AND length(sync_id) = 34"),
              2);
    auto proposals = collect_string_rows(
        *conn, "SELECT p.title FROM proposal_sync_entries e JOIN proposals p ON p.id = e.proposal_id ORDER BY p.id");
    ASSERT_TRUE(proposals.ok());
    // Only the proposal that is both new and recent gets an entry.
    EXPECT_EQ(*proposals, (std::vector<std::string>{"Новая"}));
}

TEST(Migrations, FailedMigrationLeavesNothingAndTheFileUsable) {
    test::TempDir dir;
    const auto path = (dir / "old.sqlite").string();
    {
        auto conn = test::build_file_at(path, 54);
        // A table in the way of migration 55, which creates it after its first
        // statements have already changed the file.
        test::exec(conn, "CREATE TABLE proposal_sync_clock (x);");
    }
    auto store = Store::open_file(path);
    ASSERT_FALSE(store.ok());
    // The words after the prefix are SQLite's own, so the cause of the failed upgrade reaches the
    // caller unchanged.
    EXPECT_EQ(store.error().text(), "хранилище: table proposal_sync_clock already exists");

    // A bare connection looks at the file without starting the migrations again, as Store would.
    auto conn = Connection::open(path);
    ASSERT_TRUE(conn.ok());
    // SQLite keeps user_version in the file and rolls it back with the rest, so 54 means that the
    // step and its number were undone together.
    EXPECT_EQ(scalar(*conn, "PRAGMA user_version"), 54);
    // Columns added to an existing table have to vanish as well, not only new tables and triggers.
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM pragma_table_info('tasks') WHERE name IN ('origin_box', 'sync_local')"), 0);
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('proposal_sync_guard', "
                            "'proposal_sync_entries', 'proposal_sync_insert')"),
              0);
    EXPECT_FALSE(conn->in_transaction());
    // Once the obstacle is gone the same file upgrades.
    test::exec(*conn, "DROP TABLE proposal_sync_clock;");
    // The checking connection is still open here, but it has no statement or transaction under way
    // that could hold up the upgrade.
    auto reopened = Store::open_file(path);
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    EXPECT_EQ(reopened->schema_version(), 57);
}

}  // namespace
