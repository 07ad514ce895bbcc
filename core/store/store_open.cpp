// Opening the store: pragmas, migrations, and the repairs of stored data that
// run before the store is handed over. The lock is released between steps,
// since the repairs call operations that take it themselves.
#include <sqlite3.h>

#include <chrono>
#include <sstream>

#include "core/calendar/event.hpp"
#include "core/store/migrations.hpp"
#include "core/store/opening.hpp"
#include "platform/local_time.hpp"

namespace vrk::store {
namespace {

// Each migration and its version number are committed together or not at
// all, so a failure leaves the file at the last migration that completed. The
// version is read again inside each write transaction: another process opening
// the same file (a second start of the application) may have migrated it since,
// and running a migration twice fails on the columns it adds.
Status run_migrations(Connection& conn) {
    for (;;) {
        VRK_TRY(conn.exec_batch("BEGIN IMMEDIATE;"));
        auto step = [&]() -> Result<bool> {
            VRK_TRY_ASSIGN(std::int64_t version,
                           conn.query_row("PRAGMA user_version", {}, [](const Row& r) { return r.integer(0); }));
            if (version >= kSchemaVersion) return false;
            const int n = static_cast<int>(version) + 1;
            VRK_TRY(conn.exec_batch(std::string(migration_sql(n)) + "\nPRAGMA user_version = " + std::to_string(n) +
                                    ";"));
            return true;
        };
        auto more = step();
        if (!more) {
            if (conn.in_transaction()) (void)conn.exec_batch("ROLLBACK");
            return more.error();
        }
        auto committed = conn.exec_batch("COMMIT;");
        if (!committed) {
            if (conn.in_transaction()) (void)conn.exec_batch("ROLLBACK");
            return committed;
        }
        if (!*more) return {};
    }
}

// A change of journal mode is answered "busy" at once, without the busy
// handler, while another connection holds the file (a second start opening the
// same new file); it is tried again for as long as the busy handler waits.
Status switch_to_write_ahead_log(Connection& conn) {
    constexpr int kPauseMs = 10;
    constexpr int kAttempts = 500;
    for (int attempt = 1;; ++attempt) {
        auto status = conn.exec_batch("PRAGMA journal_mode = WAL;");
        if (status || attempt == kAttempts) return status;
        const DbError* failure = status.error().db_error();
        if (!failure || (failure->code & 0xff) != SQLITE_BUSY) return status;
        sqlite3_sleep(kPauseMs);
    }
}

std::vector<std::string> split_white_space(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(std::move(word));
    return words;
}

Status give_thread_keys(Store& store, const OpenHooks& hooks) {
    if (!hooks.assign_thread_key) return {};
    std::vector<StoredLetterHeader> letters;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(letters, conn->query_rows(
                                    "SELECT id, account_id, uid, message_id, refs, subject, from_addr, to_addrs, "
                                    "cc_addrs, date\nFROM messages WHERE thread_key IS NULL ORDER BY date, id",
                                    {}, [](const Row& r) {
                                        StoredLetterHeader h;
                                        h.id = r.integer(0);
                                        h.account_id = r.text(1);
                                        std::int64_t uid = r.integer(2);
                                        if (uid >= 1) h.uid = static_cast<std::uint32_t>(uid);
                                        h.message_id = r.opt_text(3);
                                        h.references = split_white_space(r.text(4));
                                        h.subject = r.text(5);
                                        h.from_addr = r.text(6);
                                        h.to_addrs = r.text(7);
                                        h.cc_addrs = r.text(8);
                                        h.date = r.integer(9);
                                        return h;
                                    }));
    }
    if (letters.empty()) return {};

    auto conn = store.lock();
    VRK_TRY_ASSIGN(Transaction tx, Transaction::begin(*conn));
    // Oldest first inside one transaction: a reply finds the key its letter got
    // a moment earlier in the same pass.
    for (const auto& letter : letters) {
        VRK_TRY_ASSIGN(std::string key, hooks.assign_thread_key(*conn, letter.account_id, letter));
        VRK_TRY(conn->execute("UPDATE messages SET thread_key = ?2 WHERE id = ?1", {letter.id, key}));
    }
    return tx.commit();
}

struct AllDayRow {
    std::string account_id;
    std::string uid;
    std::string data;
    std::int64_t start;
    std::int64_t end;
};

// The shift from the UTC midnight `start` to the local midnight of the same date,
// or nothing when the row is to be left alone.
std::optional<std::int64_t> local_midnight_shift(std::int64_t start) {
    using namespace std::chrono;
    if (start % 86400 != 0) return std::nullopt;
    const std::int64_t day = start / 86400;
    // Keep to dates the calendar can name (years within ±32767).
    if (day < -12687428 || day > 11248737) return std::nullopt;
    const year_month_day date{sys_days{days{day}}};
    if (!date.ok()) return std::nullopt;
    auto midnight = platform::local_midnight(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                             static_cast<unsigned>(date.day()));
    if (!midnight) return std::nullopt;
    const std::int64_t delta = *midnight - start;
    if (delta == 0) return std::nullopt;
    return delta;
}

Status rebuild_contacts_when_empty(Store& store, const OpenHooks& hooks) {
    bool empty = false;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(empty, conn->query_row("SELECT NOT EXISTS (SELECT 1 FROM contacts)", {},
                                              [](const Row& r) { return r.flag(0); }));
    }
    if (!empty || !hooks.rebuild_contacts) return {};
    return hooks.rebuild_contacts(store);
}

// Indexes that hold only the rows a check at opening looks for, so that the
// check reads nothing when nothing needs repair (without them each start read
// every letter, and every letter the user ever sent later with its attachments).
// They are made here rather than by a numbered migration: the file keeps the
// version older releases know, creating them is a no-op once they exist, and a
// release that does not know them keeps them up to date as it does any index.
Status add_repair_indexes(Connection& conn) {
    return conn.exec_batch(
        "CREATE INDEX IF NOT EXISTS messages_without_thread_key ON messages (thread_key, date) WHERE thread_key IS "
        "NULL;\n"
        "CREATE INDEX IF NOT EXISTS scheduled_being_sent ON scheduled (status) WHERE status = 'sending';");
}

}  // namespace

Status prepare_schema(Connection& conn) {
    // A new file is made with 8 KiB pages: a stored letter (its bodies, the
    // letters' indexes, the full-text index) then touches fewer pages and the
    // log takes fewer frames, which stores batches about 5 % faster. It must
    // come before the switch to the log, which writes the file's header; an
    // existing file keeps the page size it was made with.
    VRK_TRY(conn.exec_batch("PRAGMA page_size = 8192;"));
    VRK_TRY(switch_to_write_ahead_log(conn));
    VRK_TRY(conn.exec_batch("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;"));
    // The letters' indexes, the full-text index and the thread totals are read
    // and written by every stored batch; with SQLite's 2 MB default each batch
    // read most of their pages back from the file. The cache grows to this size
    // only as pages are used.
    VRK_TRY(conn.exec_batch("PRAGMA cache_size = -32768;"));
    VRK_TRY_ASSIGN(std::int64_t version,
                   conn.query_row("PRAGMA user_version", {}, [](const Row& r) { return r.integer(0); }));
    // A file from a later release is left as that release made it.
    if (version > kSchemaVersion) return {};
    if (version < kSchemaVersion) VRK_TRY(run_migrations(conn));
    return add_repair_indexes(conn);
}

Status repair_all_day_events(Store& store) {
    VRK_TRY_ASSIGN(auto done, store.get_setting("allday_local_v1"));
    if (done) return {};
    std::vector<AllDayRow> rows;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(rows, conn->query_rows(
                                 "SELECT account_id, uid, data, start, end_at FROM events WHERE data LIKE "
                                 "'%\"allDay\":true%'",
                                 {}, [](const Row& r) {
                                     return AllDayRow{r.text(0), r.text(1), r.text(2), r.integer(3), r.integer(4)};
                                 }));
    }
    for (const auto& row : rows) {
        auto delta = local_midnight_shift(row.start);
        if (!delta) continue;
        auto event = calendar::Event::from_json(row.data);
        if (!event) continue;  // unreadable rows are left as they are
        event->start += *delta;
        event->end += *delta;
        auto conn = store.lock();
        VRK_TRY(conn->execute(
            "UPDATE events SET data = ?3, start = ?4, end_at = ?5 WHERE account_id = ?1 AND uid = ?2",
            {row.account_id, row.uid, event->to_json(), row.start + *delta, row.end + *delta}));
    }
    return store.set_setting("allday_local_v1", "1");
}

Status repair_stored_data(Store& store, const OpenHooks& hooks) {
    VRK_TRY(give_thread_keys(store, hooks));
    VRK_TRY(repair_all_day_events(store));
    return rebuild_contacts_when_empty(store, hooks);
}

}  // namespace vrk::store
