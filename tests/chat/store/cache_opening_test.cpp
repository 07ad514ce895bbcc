// Opening a chat cache file of any age, and emptying it.
#include <fstream>

#include "chat/store/cache_schema.hpp"
#include "tests/chat/store/cache_fixture.hpp"

namespace vrk::chat::test {
namespace {

using store::Connection;
using store::Row;

// Reads the schema version that SQLite keeps in the file itself. The tests here prepare a file in
// a chosen state, open a store over it, then inspect the result through a separate connection, so
// they see what was committed and not what the store remembers. Files are prepared with make_file,
// raw SQL or plain bytes, before the store first touches them.
std::int64_t user_version(Connection& conn) {
    return conn.query_row("PRAGMA user_version", {}, [](const Row& r) { return r.integer(0); })
        .value();
}

// A file as an older or later release left it: the first `migrations`
// applied, then `version` written.
void make_file(const std::filesystem::path& file, int migrations, int version) {
    auto conn = Connection::open(file.string()).value();
    // Migrations are numbered from 1, so a count of 2 applies the first and the second.
    for (int n = 1; n <= migrations; ++n)
        ASSERT_TRUE(conn.exec_batch(chat_cache_migration_sql(n)).ok()) << n;
    ASSERT_TRUE(conn.exec_batch("PRAGMA user_version = " + std::to_string(version)).ok());
}

class CacheOpening : public ChatCacheTest {
  protected:
    // Left empty so that no store exists until the test has prepared its file; cache stays null
    // until open_cache is called.
    void SetUp() override {}
};

TEST_F(CacheOpening, ANewFileGetsTheWholeSchemaInWriteAheadLogMode) {
    cache = open_cache();
    ASSERT_TRUE(cache);
    // Write-ahead logging is a lasting property of the file, so a second connection sees the mode
    // the store chose.
    auto conn = Connection::open(file().string()).value();
    EXPECT_EQ(user_version(conn), 5);
    EXPECT_EQ(
        conn.query_row("PRAGMA journal_mode", {}, [](const Row& r) { return r.text(0); }).value(),
        "wal");
    // Leaves out SQLite's own objects and the tables that the full-text index creates for itself.
    // The last filter applies to tables only, so the triggers with the same name prefix stay in
    // the list.
    auto objects = store::collect_string_rows(
        conn,
        "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT GLOB "
        "'sqlite_*' AND NOT (type = 'table' AND name GLOB 'msg_fts_*') "
        "ORDER BY type, name");
    EXPECT_EQ(*objects, (std::vector<std::string>{
                            "index messages_room_ts", "index reactions_target", "table messages",
                            "table msg_fts", "table pending", "table reactions", "table receipts",
                            "table rooms", "trigger msg_fts_ad", "trigger msg_fts_ai",
                            "trigger msg_fts_au"}));
    auto columns =
        store::collect_string_rows(conn, "SELECT name FROM pragma_table_info('messages')");
    // The query has no ordering, so the list follows the table's own column order; a new column
    // belongs at the end.
    EXPECT_EQ(*columns, (std::vector<std::string>{
                            "event_id", "room_id", "sender",     "sender_name", "ts",
                            "kind",     "body",    "file_name",  "mime",        "size",
                            "media",    "mine",    "reply_to",   "edited",      "deleted",
                            "mention",  "mail",    "media_meta", "transcript",  "fwd"}));
}

TEST_F(CacheOpening, AnOlderFileGetsOnlyTheMissingMigrationsAndItsMessagesBecomeSearchable) {
    {
        // The inner scope closes this connection before the store opens the file and starts
        // migrating.
        make_file(file(), 2, 2);
        auto conn = Connection::open(file().string()).value();
        // At version 2 there is no search index yet, so finding "договор" later proves that the
        // upgrade indexed rows already present.
        ASSERT_TRUE(
            conn.execute("INSERT INTO messages (event_id, room_id, sender, ts, kind, body) "
                         "VALUES ('$old', '!room:vorna', '@a:vorna', 10, 'text', 'Старый договор')")
                .ok());
    }
    cache = open_cache();
    ASSERT_TRUE(cache);
    // Written after the upgrade, so finding it shows that updates to an old row reach the index as
    // well.
    ASSERT_TRUE(cache->set_transcript("$old", "расшифровка голоса").ok());
    for (const char* query : {"договор", "расшифровка"}) {
        auto hits = cache->search(std::nullopt, query, 10);
        ASSERT_TRUE(hits.ok());
        ASSERT_EQ(hits->size(), 1u) << query;
        EXPECT_EQ(hits->front().event_id, "$old");
    }
    auto conn = Connection::open(file().string()).value();
    EXPECT_EQ(user_version(conn), 5);
}

TEST_F(CacheOpening, AMigrationThatFailsLeavesTheFileAtTheLastOneCompleted) {
    {
        make_file(file(), 2, 2);
        auto conn = Connection::open(file().string()).value();
        // A table that already bears the name msg_fts makes the migration that creates the index
        // fail; the row is there to show that data survives.
        ASSERT_TRUE(
            conn.exec_batch("CREATE TABLE msg_fts (x); INSERT INTO messages (event_id, room_id, "
                            "sender, ts, kind) VALUES ('$kept', '!r', '@a', 1, 'text')")
                .ok());
    }
    auto conn = Connection::open(file().string());
    ASSERT_TRUE(conn.ok());
    // Called directly because open_cache would report the expected failure as a test error.
    auto opened = ChatStore::open(std::move(conn).value());
    ASSERT_FALSE(opened.ok());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(opened.error().text().rfind("хранилище: ", 0), 0u) << opened.error().text();

    auto after = Connection::open(file().string()).value();
    EXPECT_EQ(user_version(after), 2);
    EXPECT_EQ(*store::collect_string_rows(after, "SELECT event_id FROM messages"),
              std::vector<std::string>{"$kept"});
    // The failed migration's own changes are gone with it.
    EXPECT_FALSE(after.exec_batch("SELECT mention FROM messages").ok());
}

TEST_F(CacheOpening, AFileOfALaterReleaseOpensAsItIs) {
    // All five migrations are applied but the version says 7. The store must neither refuse the
    // file nor lower the number, and the extra table must remain.
    make_file(file(), 5, 7);
    {
        auto conn = Connection::open(file().string()).value();
        ASSERT_TRUE(conn.exec_batch("CREATE TABLE later (x)").ok());
    }
    cache = open_cache();
    ASSERT_TRUE(cache);
    // The store has to be usable for writing on such a file, not merely open.
    store_message(text_message("$e", 1));
    auto conn = Connection::open(file().string()).value();
    EXPECT_EQ(user_version(conn), 7);
    EXPECT_TRUE(conn.exec_batch("SELECT x FROM later").ok());
}

TEST_F(CacheOpening, AFileThatIsNoDatabaseIsRefusedInRussianAndLeftAsItWas) {
    const std::string junk(4096, 'x');
    std::ofstream(file(), std::ios::binary) << junk;
    auto conn = Connection::open(file().string());
    // SQLite does not read the file's header until first use, so connecting succeeds and the
    // refusal comes from ChatStore::open.
    ASSERT_TRUE(conn.ok());
    auto opened = ChatStore::open(std::move(conn).value());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text().rfind(
                  "хранилище: файл не является базой данных SQLite или повреждён", 0),
              0u)
        << opened.error().text();
    // Compared byte for byte: a refused file must not be overwritten with a new database.
    EXPECT_EQ(vrk::test::read_file(file()), junk);
}

TEST_F(CacheOpening, EmptyingRemovesEveryRowAndTheSearchFindsNothing) {
    cache = open_cache();
    add_room("!room:vorna");
    store_message(text_message("$e", 1, "отчёт готов"));
    ASSERT_TRUE(cache->insert_reaction("$r", "!room:vorna", "$e", "👍", "@b:vorna", 2).ok());
    ASSERT_TRUE(cache->set_receipt("!room:vorna", "@b:vorna", "$e", 3).ok());
    // No message "$later" is cached, so this edit has no row to change. With the calls around it,
    // it gives the emptying more than messages to remove.
    ASSERT_TRUE(cache->apply_edit("$later", "x", 4).ok());
    ASSERT_TRUE(cache->set_back_pagination("!room:vorna", "t1", false).ok());
    cache->set_me("@me:vorna");

    ASSERT_TRUE(cache->clear_all().ok());

    EXPECT_TRUE(cache->search(std::nullopt, "отчёт", 10)->empty());
    // A room without a stored position reads as the default value, not as an error.
    EXPECT_EQ(*cache->back_pagination("!room:vorna"), BackPagination{});
    EXPECT_FALSE(cache->message("$e")->has_value());
    // The user's own id is kept by the store object and survives the emptying, so it need not be
    // set again.
    EXPECT_EQ(cache->me(), "@me:vorna");
    auto conn = Connection::open(file().string()).value();
    // Table names cannot be bound as parameters, so each is joined into the query from this fixed
    // list.
    for (const char* table : {"messages", "receipts", "rooms", "reactions", "pending"})
        EXPECT_EQ(conn.query_row(std::string("SELECT COUNT(*) FROM ") + table, {},
                                 [](const Row& r) { return r.integer(0); })
                      .value(),
                  0)
            << table;
}

}  // namespace
}  // namespace vrk::chat::test
