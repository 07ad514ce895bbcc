// The thread totals table, its triggers and its check. Every change of a letter
// that can move it between threads or folders recounts the threads it touches
// from the letters themselves (a change of folders recounts all of them); only a
// new letter, the common write, is added to its row in place.
#include "core/mail/letters/thread_totals.hpp"

#include <vector>

#include "core/log/module_log.hpp"
#include "core/store/derived_schema.hpp"
#include "core/store/store.hpp"

namespace vrk::mail {
namespace {

constexpr const char* kReadyKey = "mail.thread_totals_kept";

constexpr std::string_view kPrefix = "thread_totals";

// The folder the letter is listed in: its folder's role when no move is pending,
// else the folder it is being moved to.
std::string folder_sql(std::string_view letter, std::string_view mailbox) {
    return "(CASE WHEN " + std::string(letter) + ".pending IS NULL THEN " + std::string(mailbox) + ".role ELSE " +
           effective_folder_sql(letter, mailbox) + " END)";
}

// Fills the rows of every thread (per folder) of the letters that satisfy
// `where`, as the letter list would count them: all the thread's letters in
// that folder, its unread ones, and the newest by date then id. A thread is its
// account and thread key; a letter without a key is a thread of its own.
std::string fill_sql(const std::string& where) {
    const std::string folder = folder_sql("m", "b");
    const std::string whole = "(w ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)";
    return "INSERT INTO thread_totals (folder, newest_date, newest_id, account_id, letters, unread) "
           "SELECT folder, date, id, account_id, letters, unread FROM (SELECT m.account_id AS account_id, " +
           folder +
           " AS folder, m.date AS date, m.id AS id, ROW_NUMBER() OVER w AS rn, COUNT(*) OVER " + whole +
           " AS letters, SUM(CASE WHEN m.seen = 0 THEN 1 ELSE 0 END) OVER " + whole +
           " AS unread FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE " + where +
           " WINDOW w AS (PARTITION BY m.account_id, COALESCE(m.thread_key, m.id), " + folder +
           " ORDER BY m.date DESC, m.id DESC)) WHERE rn = 1 AND folder IS NOT NULL;\n";
}

// Recounts one thread of a trigger row in every folder: `account` and `key` are
// the row's account and thread key, `id` its letter id. A thread's rows are
// found by their newest letters, which are the thread's letters (or the row's
// letter, before the change); a letter without a key is its thread alone.
// `only_if` limits it further (a trigger's second thread when it is not the
// first).
std::string recount_thread_sql(const std::string& account, const std::string& key, const std::string& id,
                               const std::string& only_if = "1") {
    const std::string keyed = "m.account_id = " + account + " AND m.thread_key = " + key;
    return "DELETE FROM thread_totals WHERE newest_id = " + id + " AND " + only_if + ";\n" +
           "DELETE FROM thread_totals WHERE newest_id IN (SELECT m.id FROM messages m WHERE " + keyed + ") AND " +
           only_if + ";\n" + fill_sql(keyed + " AND " + only_if) +
           fill_sql("m.id = " + id + " AND m.thread_key IS NULL AND " + key + " IS NULL AND m.account_id = " +
                    account + " AND " + only_if);
}

// A change of folders (a role renamed, a folder with letters added or removed)
// can move any letter; it is rare, and the rows are counted afresh.
std::string recount_all_sql() { return "DELETE FROM thread_totals;\n" + fill_sql("1"); }

// The folder a trigger's new row is listed in.
std::string new_letter_folder_sql() {
    return "(SELECT " + folder_sql("new", "b") + " FROM mailboxes b WHERE b.id = new.mailbox_id)";
}

// The newest letter (its `columns`) of the thread of `letter` ("new" or "old")
// in the new row's folder, of those that satisfy `also`.
std::string newest_of_thread_sql(const std::string& columns, const std::string& letter, const std::string& also) {
    return "(SELECT " + columns + " FROM messages m JOIN mailboxes b ON b.id = m.mailbox_id WHERE m.account_id = " +
           letter + ".account_id AND m.thread_key = " + letter + ".thread_key AND " + also + folder_sql("m", "b") +
           " = " + new_letter_folder_sql() + " ORDER BY m.date DESC, m.id DESC LIMIT 1)";
}

// A new letter, the common write, joins the row of its thread in its folder,
// found by the thread's newest other letter there, or starts one: one upsert on
// the newest letter, so the statement is compiled and run once per letter. Rows
// are kept in folder and date order, so new threads land at the end of the table.
std::string letter_added_sql() {
    const std::string folder = new_letter_folder_sql();
    const std::string newest_other = newest_of_thread_sql("m.id", "new", "m.id != new.id AND ");
    const std::string later = "(new.date, new.id) > (newest_date, newest_id)";
    return "INSERT INTO thread_totals (folder, newest_date, newest_id, account_id, letters, unread) SELECT f, "
           "new.date, COALESCE(p, new.id), new.account_id, 1, CASE WHEN new.seen = 0 THEN 1 ELSE 0 END FROM "
           "(SELECT " +
           folder + " AS f, CASE WHEN new.thread_key IS NULL THEN NULL ELSE " + newest_other +
           " END AS p) WHERE f IS NOT NULL ON CONFLICT (newest_id) DO UPDATE SET letters = letters + 1, "
           "unread = unread + excluded.unread, newest_date = CASE WHEN " +
           later + " THEN new.date ELSE newest_date END, newest_id = CASE WHEN " + later +
           " THEN new.id ELSE newest_id END;\n";
}

// A letter that only changes thread (conversations joined when a letter
// arrives that links them) leaves the row of its old thread in its folder and
// joins the row of the new one, reading a few index entries instead of
// recounting both threads: joining a thread of k letters renames k letters,
// and a recount per letter would make that k² reads.
std::string letter_rethreaded_sql() {
    const std::string newest_left = newest_of_thread_sql("m.id AS id, m.date AS date", "old", "");
    const std::string unseen = "(CASE WHEN old.seen = 0 THEN 1 ELSE 0 END)";
    // The old thread's row in the folder is found by its newest letter; when that
    // was the letter itself, the row passes to the newest one left, or goes.
    return "UPDATE thread_totals SET letters = letters - 1, unread = unread - " + unseen +
           " WHERE newest_id = (SELECT id FROM " + newest_left +
           ") AND NOT EXISTS (SELECT 1 FROM thread_totals WHERE newest_id = old.id);\n"
           "INSERT INTO thread_totals (folder, newest_date, newest_id, account_id, letters, unread) SELECT t.folder, "
           "x.date, x.id, t.account_id, t.letters - 1, t.unread - " +
           unseen + " FROM thread_totals t, " + newest_left +
           " x WHERE t.newest_id = old.id;\n"
           "DELETE FROM thread_totals WHERE newest_id = old.id;\n" +
           letter_added_sql();
}

// The change that letter_rethreaded_sql handles: the thread key alone, from one
// key to another.
constexpr const char* kOnlyRethreaded =
    "(old.thread_key IS NOT new.thread_key AND old.thread_key IS NOT NULL AND new.thread_key IS NOT NULL AND "
    "old.id = new.id AND old.account_id IS new.account_id AND old.mailbox_id IS new.mailbox_id AND old.pending IS "
    "new.pending AND old.seen IS new.seen AND old.date IS new.date)";

const std::vector<store::DerivedObject>& derived_objects() {
    static const std::vector<store::DerivedObject> objects = [] {
        const std::string other_thread = "(new.account_id IS NOT old.account_id OR new.thread_key IS NOT "
                                         "old.thread_key OR (new.thread_key IS NULL AND new.id IS NOT old.id))";
        std::vector<store::DerivedObject> out = {
            {"table", "thread_totals",
             "(\n    folder TEXT NOT NULL,\n    newest_date NOT NULL,\n    newest_id INTEGER NOT NULL,\n"
             "    account_id TEXT NOT NULL,\n    letters INTEGER NOT NULL,\n    unread INTEGER NOT NULL,\n"
             "    PRIMARY KEY (folder, newest_date, newest_id)\n) WITHOUT ROWID"},
            {"unique index", "thread_totals_by_letter", "ON thread_totals (newest_id)"},
            // One account's folder, counted and paged without passing over the
            // other accounts' threads.
            {"index", "thread_totals_by_account", "ON thread_totals (folder, account_id)"},
            {"trigger", "thread_totals_letter_added", "AFTER INSERT ON messages BEGIN\n" + letter_added_sql() + "END"},
            {"trigger", "thread_totals_letter_removed",
             "AFTER DELETE ON messages BEGIN\n" + recount_thread_sql("old.account_id", "old.thread_key", "old.id") +
                 "END"},
            {"trigger", "thread_totals_letter_changed",
             "AFTER UPDATE OF id, account_id, mailbox_id, pending, seen, date, thread_key ON messages "
             "WHEN (old.id IS NOT new.id OR old.account_id IS NOT new.account_id OR old.mailbox_id IS NOT "
             "new.mailbox_id OR old.pending IS NOT new.pending OR old.seen IS NOT new.seen OR old.date IS NOT "
             "new.date OR old.thread_key IS NOT new.thread_key) AND NOT " +
                 std::string(kOnlyRethreaded) + " BEGIN\n" +
                 recount_thread_sql("old.account_id", "old.thread_key", "old.id") +
                 recount_thread_sql("new.account_id", "new.thread_key", "new.id", other_thread) + "END"},
            {"trigger", "thread_totals_letter_rethreaded",
             "AFTER UPDATE OF thread_key ON messages WHEN " + std::string(kOnlyRethreaded) + " BEGIN\n" +
                 letter_rethreaded_sql() + "END"},
            // A folder that comes (back) for letters already stored, as when
            // foreign keys are off, makes them listed.
            {"trigger", "thread_totals_folder_added",
             "AFTER INSERT ON mailboxes WHEN EXISTS (SELECT 1 FROM messages WHERE mailbox_id = new.id) BEGIN\n" +
                 recount_all_sql() + "END"},
            // With foreign keys on, the letters went with the folder and were
            // recounted one by one; this is for letters left behind.
            {"trigger", "thread_totals_folder_removed",
             "AFTER DELETE ON mailboxes WHEN EXISTS (SELECT 1 FROM messages WHERE mailbox_id = old.id) BEGIN\n" +
                 recount_all_sql() + "END"},
            {"trigger", "thread_totals_folder_changed",
             "AFTER UPDATE OF id, role ON mailboxes WHEN old.id IS NOT new.id OR old.role IS NOT new.role BEGIN\n" +
                 recount_all_sql() + "END"},
        };
        return out;
    }();
    return objects;
}

// Whether the rows count every listed letter once: the letters of existing
// folders against the sum of the thread sizes. Reads indexes only.
Result<bool> totals_add_up(store::Connection& conn) {
    return conn.query_row(
        "SELECT (SELECT COALESCE(SUM(letters), 0) FROM thread_totals) = "
        "(SELECT COUNT(*) FROM mailboxes b JOIN messages m ON m.mailbox_id = b.id)",
        {}, [](const store::Row& r) { return r.flag(0); });
}

Status remake(store::Connection& conn, bool schema) {
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(conn, store::Transaction::Kind::Immediate));
    if (schema) VRK_TRY(store::remake_derived_schema(conn, kPrefix, derived_objects()));
    VRK_TRY(conn.exec_batch("DELETE FROM thread_totals;\n" + fill_sql("1")));
    return tx.commit();
}

}  // namespace

std::string effective_folder_sql(std::string_view letter, std::string_view mailbox) {
    const std::string role = std::string(mailbox) + ".role";
    const std::string pending = std::string(letter) + ".pending";
    const std::string shared_inbox = "(CASE WHEN instr(substr(" + role + ", 8), ':') = 0 THEN " + role +
                                     " ELSE substr(" + role + ", 1, 6 + instr(substr(" + role + ", 8), ':')) END)";
    return "(CASE WHEN " + role + " LIKE 'shared:%' THEN (CASE WHEN " + pending + " = 'inbox' THEN " +
           shared_inbox + " ELSE " + shared_inbox + " || ':' || " + pending + " END) ELSE " + pending + " END)";
}

Status keep_thread_totals(store::Connection& conn) {
    VRK_TRY_ASSIGN(bool current, store::derived_schema_current(conn, kPrefix, derived_objects()));
    if (current) {
        VRK_TRY_ASSIGN(bool adds_up, totals_add_up(conn));
        if (adds_up) return {};
    }
    return remake(conn, !current);
}

bool thread_totals_kept(store::Store& store, store::Connection& conn) {
    return store.lookup_cache().kept_once(kReadyKey, [&] { return keep_thread_totals(conn); },
                                          "итоги по цепочкам недоступны, папки читаются по письмам");
}

Status prepare_thread_totals(store::Store& store) {
    auto conn = store.lock();
    return keep_thread_totals(*conn);
}

}  // namespace vrk::mail
