// Settings rows and the local data wipe of a device reset.
#include <gtest/gtest.h>

#include "tests/store/store_fixture.hpp"

using namespace vrk;
using namespace vrk::store;
using vrk::test::scalar;

namespace {

// Stores settings in a file and reads them back, then fills a store with rows, wipes it and looks
// at what is left table by table. Reading a setting gives two layers, a Result for failure and an
// optional for absence. After the wipe the same store must still work: ids, word search and sync
// entries are tried with new rows.
TEST(Settings, AbsentStoredReplacedAndEmpty) {
    test::TempDir dir;
    auto store = Store::open_file((dir / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    EXPECT_FALSE(store->get_setting("proposals_auto")->has_value());
    ASSERT_TRUE(store->set_setting("proposals_auto", "0").ok());
    ASSERT_TRUE(store->set_setting("proposals_auto", "1").ok());
    // An empty value is stored as a value, so it must read back as present, unlike the key that
    // was never set.
    ASSERT_TRUE(store->set_setting("models.local", "").ok());
    EXPECT_EQ(store->get_setting("proposals_auto")->value(), "1");
    EXPECT_EQ(store->get_setting("models.local")->value(), "");
    EXPECT_FALSE(store->get_setting("Proposals_auto")->has_value());  // keys match exactly
    EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM settings WHERE key = 'proposals_auto'"), 1);
}

TEST(Wipe, EmptiesEverythingButTheSwitchesAndKeepsSyncWorking) {
    test::TempDir dir;
    auto store = Store::open_file((dir / "vrk.sqlite").string());
    ASSERT_TRUE(store.ok());
    {
        // The block gives the lock back before set_setting and wipe_local_data are called on the
        // store itself.
        auto conn = store->lock();
        // Two trash rows use up ids 1 and 2, which the check after the wipe relies on.
        test::exec(*conn,
                   "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a1', 'custom', "
                   "'me@firma.ru', 'Работа', 1);"
                   "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
                   "INSERT INTO messages (id, account_id, mailbox_id, uid, subject, date) VALUES (1, 'a1', 1, 1, "
                   "'Бюджет', 1);"
                   "INSERT INTO tasks (kind, title, created_at, source) VALUES ('task', 'Позвонить', 1, 'manual');"
                   "INSERT INTO trash (kind, title, data, deleted_at) VALUES ('task', 'Старое', '{}', 1);"
                   "INSERT INTO trash (kind, title, data, deleted_at) VALUES ('task', 'Старое', '{}', 1);");
    }
    for (auto [k, v] : {std::pair{"busy_share", "0"}, {"semantic_on", "1"}, {"task_sync_cursor", "c-9"},
                        {"owner_names", "Иван"}, {"owner_primary", "me@firma.ru"}, {"facts_ai:v4:1,2", "{}"}})
        ASSERT_TRUE(store->set_setting(k, v).ok());

    auto wiped = store->wipe_local_data();
    ASSERT_TRUE(wiped.ok()) << wiped.error().text();

    auto conn = store->lock();
    // The table names come from the database itself, so a table added later is checked here
    // without a change to this list.
    auto tables = collect_string_rows(*conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                             "'sqlite_%' AND name NOT LIKE 'messages_fts%'");
    ASSERT_TRUE(tables.ok());
    // Guard and clock tables must keep their single row, as sync is expected to work after the
    // wipe. Any other table apart from settings must be empty.
    for (const auto& t : *tables) {
        // the three switches kept and the all-day repair marker
        std::int64_t expected = t == "settings" ? 4
                                : t.ends_with("_sync_guard") || t.ends_with("_sync_clock") ? 1 : 0;
        // A table name cannot be bound as a value, so it is quoted and joined into the text.
        EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM \"" + t + "\""), expected) << t;
    }
    // The loop left out the full-text tables, so the index is checked by searching for the wiped
    // letter's subject.
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH '\"бюджет\"*'"), 0);
    // Foreign keys are switched per connection, so the connection that did the wipe must still
    // have them on.
    EXPECT_EQ(scalar(*conn, "PRAGMA foreign_keys"), 1);

    // Trash ids keep counting up; new letters are indexed; task sync still records.
    test::exec(*conn,
               "INSERT INTO trash (kind, title, data, deleted_at) VALUES ('task', 'Новое', '{}', 2);"
               "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a1', 'custom', 'me@firma.ru', "
               "'Работа', 1);"
               "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
               "INSERT INTO messages (id, account_id, mailbox_id, uid, subject, date) VALUES (7, 'a1', 1, 1, "
               "'Бюджет', 1);"
               "INSERT INTO tasks (kind, title, created_at, source) VALUES ('task', 'Снова', 1, 'manual');");
    // Ids 1 and 2 went to the wiped rows. Getting 3 shows that the counter outlived them, so an
    // old id is not given to a new row.
    EXPECT_EQ(scalar(*conn, "SELECT id FROM trash"), 3);
    // The new letter has the same subject as the wiped one but id 7, so a leftover entry for
    // letter 1 would show up here.
    EXPECT_EQ(scalar(*conn, "SELECT rowid FROM messages_fts WHERE messages_fts MATCH '\"бюджет\"*'"), 7);
    // The only entry belongs to the new task and starts at 1.
    EXPECT_EQ(scalar(*conn, "SELECT local_seq FROM task_sync_entries"), 1);
}

TEST(Wipe, EmptyStoreWipesCleanly) {
    test::TempDir dir;
    auto store = Store::open_file((dir / "vrk.sqlite").string());
    ASSERT_TRUE(store->wipe_local_data().ok());
    // The second call runs on a store that was just wiped and must succeed as well. The guard row
    // is then still there exactly once, neither lost nor doubled.
    ASSERT_TRUE(store->wipe_local_data().ok());
    EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM obj_sync_guard"), 1);
}

}  // namespace
