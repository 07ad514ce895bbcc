// The repairs the opening makes before it hands the store over, and how it
// treats a file that is not a store.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include "core/calendar/event.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "core/store/migrations.hpp"
#include "platform/local_time.hpp"
#include "tests/store/store_fixture.hpp"

using namespace vrk;
using namespace vrk::store;
using vrk::test::scalar;

namespace {

// Runs the body with the process's time zone set to `zone`.
class TimeZone {
public:
    // Switches the whole process to `zone` and remembers the previous setting for the destructor.
    // The environment is shared by all threads, so create one of these only while no other thread
    // is reading or changing it.
    explicit TimeZone(const char* zone) {
        // The value is copied because the pointer from getenv may no longer be valid after the
        // setenv below.
        if (const char* old = getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        // Changing the variable alone is not enough: POSIX lets localtime_r go on with the zone
        // read earlier, so the reload has to follow each change of TZ.
        platform::reload_time_zone();
    }
    ~TimeZone() {
        // An empty saved_ stands for "there was nothing to restore", so the variable is removed
        // instead of being set to an empty string.
        if (saved_.empty()) unsetenv("TZ");
        else setenv("TZ", saved_.c_str(), 1);
        platform::reload_time_zone();
    }

private:
    std::string saved_;
};

// Leaves three letters without a thread key: an original (id 1, date 1000), its reply (id 2, date
// 2000) that names it in refs, and a draft (id 3) with a negative uid and no message_id. The reply
// is inserted before the original, so the order of insertion differs from the order of dates.
void seed_letters(Connection& conn) {
    test::exec(conn,
               "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a1', 'custom', 'me@firma.ru', "
               "'Работа', 1);"
               "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
               "INSERT INTO messages (id, account_id, mailbox_id, uid, message_id, subject, from_addr, date, refs) "
               "VALUES (2, 'a1', 1, 11, '<reply@x>', 'Re: Смета', 'b@x.ru', 2000, '<orig@x>'),"
               "(1, 'a1', 1, 10, '<orig@x>', 'Смета', 'a@x.ru', 1000, ''),"
               "(3, 'a1', 1, -4, NULL, 'Черновик', 'me@firma.ru', 3000, '');");
}

// A stand-in for the mail store's computation: a reply takes its parent's key.
OpenHooks threading_hooks(std::vector<StoredLetterHeader>* seen) {
    OpenHooks hooks;
    // The hook keeps the raw pointer `seen`, so the vector must outlive every opening that uses
    // these hooks.
    hooks.assign_thread_key = [seen](Connection& conn, const std::string& account,
                                     const StoredLetterHeader& letter) -> Result<std::string> {
        seen->push_back(letter);
        for (const auto& ref : letter.references) {
            // The query runs on the connection the pass itself uses, so it sees keys given earlier
            // in the same pass. It finds a parent only if the parent was keyed first, which is
            // what makes the order of the pass visible in the result.
            auto rows = collect_string_rows(conn,
                                            "SELECT thread_key FROM messages WHERE account_id = ?1 AND message_id = ?2 "
                                            "AND thread_key IS NOT NULL LIMIT 1",
                                            {account, ref});
            if (!rows) return std::move(rows).error();
            if (!rows->empty()) return rows->front();
        }
        // With no keyed parent the letter starts its own thread, named after its id: letter 3 gets
        // "t3".
        return "t" + std::to_string(letter.id);
    };
    return hooks;
}

TEST(StoreOpen, GivesThreadKeysOldestFirstInOnePass) {
    test::TempDir dir;
    const auto path = (dir / "vrk.sqlite").string();
    {
        // Opened without hooks and seeded afterwards, so the file is closed with all three keys
        // still NULL for the next opening to fill.
        auto store = Store::open_file(path);
        ASSERT_TRUE(store.ok());
        seed_letters(*store->lock());
    }
    std::vector<StoredLetterHeader> seen;
    auto store = Store::open_file(path, threading_hooks(&seen));
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto keys = collect_string_rows(*store->lock(), "SELECT thread_key FROM messages ORDER BY id");
    ASSERT_TRUE(keys.ok());
    // The reply shares "t1" because the original was keyed before it; in the opposite order the
    // reply would have found no parent and got "t2". The extra parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(*keys, (std::vector<std::string>{"t1", "t1", "t3"}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].references, std::vector<std::string>{"<orig@x>"});
    EXPECT_EQ(seen[1].uid, 11u);
    // The stored uid is -4: a negative number reaches the hook as no uid at all, while the reply's
    // 11 arrives unchanged.
    EXPECT_FALSE(seen[2].uid.has_value());  // not yet on the server
    EXPECT_FALSE(seen[2].message_id.has_value());

    // With every letter keyed, the next opening asks for nothing.
    seen.clear();
    // The right side is evaluated first, so the file is opened again while the previous store
    // still has it open.
    store = Store::open_file(path, threading_hooks(&seen));
    ASSERT_TRUE(store.ok());
    EXPECT_TRUE(seen.empty());
}

// The hook answers for the first letter and fails on the second, so one key has already been
// handed back when the pass breaks off.
TEST(StoreOpen, FailedThreadKeyKeepsNothingOfThePass) {
    test::TempDir dir;
    const auto path = (dir / "vrk.sqlite").string();
    {
        auto store = Store::open_file(path);
        seed_letters(*store->lock());
    }
    OpenHooks hooks;
    int calls = 0;
    hooks.assign_thread_key = [&](Connection&, const std::string&, const StoredLetterHeader&) -> Result<std::string> {
        if (++calls == 2) return CoreError::other("сбой");
        return std::string("k");
    };
    auto store = Store::open_file(path, hooks);
    ASSERT_FALSE(store.ok());
    // The hook's error comes out of open_file with its text unchanged.
    EXPECT_EQ(store.error().text(), "сбой");
    // A plain Connection is used to look at the file, because opening it through Store would run
    // the opening's repairs again before the count.
    auto conn = Connection::open(path);
    // Zero, not one: the key "k" given to the first letter must disappear along with the failed
    // pass.
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM messages WHERE thread_key IS NOT NULL"), 0);
}

// Writes start and end twice, as columns and inside the JSON in `data`, so a repair has to change
// both copies. The event lasts 86400 seconds, one day.
void store_event(Connection& conn, const std::string& uid, std::int64_t start, bool all_day) {
    calendar::Event e;
    e.uid = uid;
    e.summary = "Отпуск";
    e.start = start;
    e.end = start + 86400;
    e.all_day = all_day;
    e.status = "confirmed";
    e.method = "REQUEST";
    auto r = conn.execute("INSERT INTO events (account_id, uid, data, start, end_at, status) VALUES ('a1', ?1, ?2, ?3, "
                          "?4, 'confirmed')",
                          {uid, e.to_json(), e.start, e.end});
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(r.ok()) << r.error().text();
}

// The two columns next to the event parsed from `data`, so that a test can check that both copies
// agree.
struct StoredEvent {
    std::int64_t start, end_at;
    calendar::Event event;
};

// Takes the store lock for the length of the query, so call it without holding a lock on the same
// store.
StoredEvent read_event(Store& store, const std::string& uid) {
    auto conn = store.lock();
    auto row = conn->query_row("SELECT start, end_at, data FROM events WHERE uid = ?1", {uid}, [](const Row& r) {
        return StoredEvent{r.integer(0), r.integer(1), *calendar::Event::from_json(r.text(2))};
    });
    EXPECT_TRUE(row.ok());
    return *row;
}

TEST(StoreOpen, AllDayEventsMoveToLocalMidnightOnce) {
    constexpr std::int64_t kUtcMidnight = 1767225600;  // 2026-01-01 00:00 UTC
    struct Case {
        const char* zone;
        // Seconds from UTC midnight to local midnight of the same date. Moscow is three hours
        // ahead, so its midnight comes 10800 seconds earlier, at 1767214800; New York in winter is
        // five hours behind, so its midnight comes 18000 seconds later, at 1767243600.
        std::int64_t shift;
    };
    for (const auto& c : {Case{"Europe/Moscow", -10800}, Case{"UTC", 0}, Case{"America/New_York", 18000}}) {
        SCOPED_TRACE(c.zone);
        // Has to exist before the store is opened, since the repair takes local midnight from the
        // zone in force at that moment.
        TimeZone zone(c.zone);
        test::TempDir dir;
        const auto path = (dir / "vrk.sqlite").string();
        {
            // A store written before the repair existed.
            auto conn = test::build_file_at(path, 57);
            // Of the three events only this one may move. "timed" starts at the same instant but
            // is not an all-day event, and "odd" is marked all-day but starts at 01:00 UTC, not at
            // a UTC midnight.
            store_event(conn, "day", kUtcMidnight, true);
            store_event(conn, "timed", kUtcMidnight, false);
            store_event(conn, "odd", kUtcMidnight + 3600, true);
        }
        // The second opening has to find the same values as the first, which shows that the repair
        // does not shift an event again.
        for (int opening = 0; opening < 2; ++opening) {
            auto store = Store::open_file(path);
            ASSERT_TRUE(store.ok()) << store.error().text();
            auto day = read_event(*store, "day");
            EXPECT_EQ(day.start, kUtcMidnight + c.shift);
            EXPECT_EQ(day.end_at, kUtcMidnight + 86400 + c.shift);
            EXPECT_EQ(day.event.start, day.start);
            EXPECT_EQ(day.event.end, day.end_at);
            EXPECT_EQ(read_event(*store, "timed").start, kUtcMidnight);
            EXPECT_EQ(read_event(*store, "odd").start, kUtcMidnight + 3600);
            // The marker is set after the first opening in every zone, including UTC, where the
            // shift is 0 and no time changes.
            EXPECT_EQ(store->get_setting("allday_local_v1")->value_or("-"), "1");
        }
    }
}

TEST(StoreOpen, LocalMidnightAcrossClockChanges) {
    {
        // Chile moves its clocks at midnight: 2024-09-08 00:00 does not exist.
        TimeZone zone("America/Santiago");
        // The clocks jump from 24:00 on the 7th straight to 01:00, so the answer is empty rather
        // than some nearby instant.
        EXPECT_FALSE(platform::local_midnight(2024, 9, 8).has_value());
        // Here the clocks went back from midnight to 23:00, so the 7th begins an hour later, at
        // UTC-4: 1712448000 (00:00 UTC) + 14400.
        EXPECT_EQ(platform::local_midnight(2024, 4, 7), 1712462400);
    }
    {
        // Cuba goes back from 01:00 to 00:00: midnight of 2024-11-03 occurs twice,
        // and the earlier instant counts.
        TimeZone zone("America/Havana");
        // The first midnight is still at UTC-4: 1730592000 + 14400. The second, an hour later at
        // UTC-5, would be 1730610000.
        EXPECT_EQ(platform::local_midnight(2024, 11, 3), 1730606400);
    }
    // The zones above sit in blocks of their own, so each has restored the old setting before the
    // next one saves it.
    TimeZone moscow("Europe/Moscow");
    EXPECT_EQ(platform::local_midnight(2026, 1, 1), 1767225600 - 10800);
}

TEST(StoreOpen, ContactsRebuildRunsWhileTheTableIsEmpty) {
    test::TempDir dir;
    const auto path = (dir / "vrk.sqlite").string();
    int rebuilds = 0;
    OpenHooks hooks;
    // The hook receives the whole store and takes its lock itself, so the opening must not be
    // holding that lock when it calls the hook.
    hooks.rebuild_contacts = [&](Store& store) -> Status {
        ++rebuilds;
        auto conn = store.lock();
        auto letters = scalar(*conn, "SELECT COUNT(*) FROM messages");
        // Without letters the hook succeeds but adds nothing, so the table stays empty and the
        // next opening calls it again.
        if (letters > 0) VRK_TRY(conn->execute("INSERT INTO contacts (email) VALUES ('a@x.ru')"));
        return {};
    };
    ASSERT_TRUE(Store::open_file(path, hooks).ok());
    ASSERT_TRUE(Store::open_file(path, hooks).ok());
    EXPECT_EQ(rebuilds, 2);  // nothing to build from: tried at every start
    {
        auto store = Store::open_file(path, hooks);
        seed_letters(*store->lock());
    }
    ASSERT_TRUE(Store::open_file(path, hooks).ok());
    ASSERT_TRUE(Store::open_file(path, hooks).ok());
    // The third opening finds no letters either, as they are seeded after it (3). The fourth
    // builds a contact from them (4). The fifth finds the table filled and does not call the hook.
    EXPECT_EQ(rebuilds, 4);
}

TEST(StoreOpen, ForeignOrBrokenFileIsRefusedAndLeftAlone) {
    test::TempDir dir;
    const auto path = dir / "vrk.sqlite";
    // The content must not be empty: SQLite takes an empty file for a new database and would
    // accept it.
    const std::string content = "Это не база данных, а заметки пользователя.\n" + std::string(4096, 'x');
    std::ofstream(path, std::ios::binary) << content;

    auto store = Store::open_file(path.string());
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().text(),
              "хранилище: файл не является базой данных SQLite или повреждён (file is not a database)");
    // Read in binary and compared whole, so a single changed byte would show.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    // A -wal file would mean that the opening had begun to work on the file in WAL mode before
    // refusing it.
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
}

// A second start of the application may open a new file while the first is
// still migrating it: each must wait its turn and find the file current, not
// run a migration again (its added columns exist by then).
TEST(StoreOpen, StartsOpeningOneNewFileAtOnceAllSucceed) {
    // The outcome depends on how the threads interleave, so the race is repeated, each time on a
    // new file in a new directory.
    for (int round = 0; round < 5; ++round) {
        test::TempDir dir;
        const auto path = (dir / "vrk.sqlite").string();
        constexpr int kStarts = 4;
        std::latch ready(kStarts);
        // Sized in advance so that each thread writes only its own element and needs no lock; the
        // elements are read after the joins.
        std::vector<std::string> failures(kStarts);
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.emplace_back([&, i] {
                // Holds every thread until all four are running, so that the openings overlap as
                // much as possible.
                ready.arrive_and_wait();
                auto store = Store::open_file(path);
                if (!store.ok()) failures[i] = store.error().text();
            });
        for (auto& t : starts) t.join();
        for (const auto& failure : failures) EXPECT_EQ(failure, "") << "round " << round;
        auto store = Store::open_file(path);
        ASSERT_TRUE(store.ok());
        EXPECT_EQ(store->lock()->query_row("PRAGMA user_version", {}, [](const Row& r) { return r.integer(0); }).value(),
                  kSchemaVersion);
    }
}

TEST(StoreOpen, NewFilesGetLargePagesAndOldFilesKeepTheirs) {
    test::TempDir dir;
    auto page_size = [](Store& store) {
        return store.lock()->query_row("PRAGMA page_size", {}, [](const Row& r) { return r.integer(0); }).value();
    };
    {
        auto fresh = Store::open_file((dir / "new.sqlite").string());
        ASSERT_TRUE(fresh.ok());
        EXPECT_EQ(page_size(*fresh), 8192);
    }
    // A file made earlier with SQLite's default size opens, migrates and keeps it.
    const auto old_path = (dir / "old.sqlite").string();
    // The old file is made with the SQLite API directly, so nothing of Store's own setup touches
    // it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(old_path.c_str(), &raw), SQLITE_OK);
    // The page size has to be set before the first table is created, because it is fixed once the
    // file has content. The file's user_version stays 0, so every migration is still due.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA page_size = 4096; CREATE TABLE kept (x); INSERT INTO kept VALUES (1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto old = Store::open_file(old_path);
    ASSERT_TRUE(old.ok());
    EXPECT_EQ(page_size(*old), 4096);
    EXPECT_EQ(old->lock()->query_row("SELECT x FROM kept", {}, [](const Row& r) { return r.integer(0); }).value(), 1);
    // The messages table can be queried only if the migrations ran on this file, beside the table
    // it already had.
    EXPECT_TRUE(old->lock()->query_row("SELECT count(*) FROM messages", {}, [](const Row& r) { return r.integer(0); }).ok());
}

// Every start runs the checks; with nothing to repair they must not read the
// letters or the queue of letters sent later (both hold whole bodies, which made
// each start read the file through). Pages read are counted, not times.
TEST(StoreOpen, ChecksFindNothingToRepairWithoutReadingTheTables) {
    test::TempDir dir;
    const auto path = (dir / "vrk.sqlite").string();
    {
        // A file of the current version as an earlier release left it, without
        // the indexes the opening now adds.
        auto conn = test::build_file_at(path, kSchemaVersion);
        // Each letter body is 10000 hex digits and each payload 100000, about 30 MB altogether.
        // All letters have a key and all sends are 'sent', so there is nothing to repair.
        test::exec(conn,
                   "INSERT INTO accounts (id, provider, email, label, created_at) VALUES ('a1', 'custom', 'me@x.ru', "
                   "'a1', 0);"
                   "INSERT INTO mailboxes (id, account_id, name) VALUES (1, 'a1', 'INBOX');"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO messages (account_id, mailbox_id, uid, subject, date, body_text, thread_key) "
                   "SELECT 'a1', 1, i, 'Письмо ' || i, i, hex(randomblob(5000)), 't' || i FROM n;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                   "INSERT INTO scheduled (account_id, payload, send_at, status, created_at) "
                   "SELECT 'a1', hex(randomblob(50000)), 0, 'sent', 0 FROM n;");
        // Makes sure the file is large enough for the limit of 100 pages below to mean something.
        EXPECT_GT(scalar(conn, "PRAGMA page_count"), 2500);
    }
    int thread_keys_asked = 0;
    OpenHooks hooks;
    hooks.assign_thread_key = [&](Connection&, const std::string&, const StoredLetterHeader&) -> Result<std::string> {
        ++thread_keys_asked;
        return std::string("k");
    };
    // The first opening makes the indexes (reading the tables once); the next
    // ones are measured by the pages they read.
    ASSERT_TRUE(Store::open_file(path, hooks).ok());
    // A new connection starts with its counters at zero, so only the pages read from this opening
    // on are counted, including those of fail_interrupted_sends.
    auto store = Store::open_file(path, hooks);
    ASSERT_TRUE(store.ok()) << store.error().text();
    auto interrupted = mail::fail_interrupted_sends(*store);
    ASSERT_TRUE(interrupted.ok());
    EXPECT_EQ(*interrupted, 0);
    EXPECT_EQ(thread_keys_asked, 0);

    {
        // The lock is confined to this block, so it is released before `store` is replaced below.
        auto conn = store->lock();
        int missed = 0, high = 0;
        // Cache misses are the pages this connection had to fetch from the file; the last
        // argument, 0, leaves the counter as it is.
        sqlite3_db_status(conn->handle(), SQLITE_DBSTATUS_CACHE_MISS, &missed, &high, 0);
        EXPECT_LT(missed, 100);
        EXPECT_EQ(scalar(*conn, "PRAGMA user_version"), kSchemaVersion);
        // A letter without a key and a send cut short are still found.
        test::exec(*conn,
                   "UPDATE messages SET thread_key = NULL WHERE uid = 7;"
                   "UPDATE scheduled SET status = 'sending' WHERE id = 3;");
    }
    store = Store::open_file(path, hooks);
    ASSERT_TRUE(store.ok());
    // One call, for the letter with uid 7; the other 1999 still have their keys.
    EXPECT_EQ(thread_keys_asked, 1);
    EXPECT_EQ(*mail::fail_interrupted_sends(*store), 1);
}

}  // namespace
