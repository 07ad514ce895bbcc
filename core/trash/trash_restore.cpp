/*
 * Writes a trash item's saved rows back to their tables and removes the item, all inside one
 * savepoint. The payload is parsed first, and an event's payload is narrowed to that one event.
 * The rows are written while both sync guards are on, and the guards go off before the sync
 * entries are updated here. Rows of synced tables then get entries from the item's stored ids, or
 * new ones when none fits.
 */
#include "core/trash/trash_restore.hpp"

#include <string>
#include <vector>

#include "core/store/store.hpp"
#include "core/store/value_lookups.hpp"
#include "core/trash/trash_payload.hpp"

namespace vrk::trash {
namespace {

using store::Connection;

constexpr const char* kGuardsOff = "UPDATE task_sync_guard SET enabled = 0; UPDATE obj_sync_guard SET enabled = 0";



// The list is cut at each space, so "o-a o-b" gives two ids. An empty list gives one empty
// element, not an empty vector.
std::vector<std::string> split_ids(const std::string& list) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    for (;;) {
        const auto space = list.find(' ', start);
        ids.push_back(list.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) return ids;
        start = space + 1;
    }
}

// An event item names one event: the item's account and the uid of its first
// event row. Its payload may have come from another device's snapshot, so only
// that event and its files are written back, and under that key: a remote
// payload must not place rows in other tables or under other events.
std::vector<Part> event_parts(const std::vector<Part>& parts, const std::string& account_id) {
    std::string uid;
    for (const Part& part : parts)
        if (part.tbl == "events" && !part.rows.empty()) {
            uid = saved_text(part.rows.front(), "uid");
            break;
        }
    std::vector<Part> kept;
    if (uid.empty()) return kept;
    for (const Part& part : parts) {
        if (part.tbl != "events" && part.tbl != "event_files") continue;
        Part& own = kept.emplace_back(Part{part.tbl, part.rows});
        for (SavedRow& row : own.rows) {
            // Both keys are overwritten, not compared: if the first event row has uid "a", a file
            // row saved under "b" comes back under "a" too.
            row["account_id"] = account_id;
            row["uid"] = uid;
        }
    }
    return kept;
}

// Gives a restored row its sync entry back: the first listed identifier that
// is free for it, or a fresh one when none is.
Status reattach_sync_entries(Connection& conn, const std::string& table, const SavedRow& row,
                             const std::vector<std::string>& ids) {
    if (table == "tasks") {
        const auto id = saved_integer(row, "id");
        const std::string key = id ? std::to_string(*id) : std::string();
        std::uint64_t changed = 0;
        for (const auto& sync_id : ids) {
            VRK_TRY_ASSIGN(auto n, conn.execute("UPDATE task_sync_entries SET task_id = ?2, deleted = 0, purged = 0, "
                                                "local_seq = local_seq + 1 WHERE sync_id = ?1",
                                                {sync_id, key}));
            changed += n;
        }
        // No listed id had an entry to update. NOT EXISTS keeps a task that already has an entry
        // from getting a second one.
        if (changed == 0)
            VRK_TRY(conn.execute("INSERT OR IGNORE INTO task_sync_entries(sync_id, task_id, local_seq) SELECT 't-' || "
                                 "lower(hex(randomblob(16))), ?1, 1 WHERE NOT EXISTS (SELECT 1 FROM task_sync_entries "
                                 "WHERE task_id = ?1)",
                                 {key}));
        return {};
    }
    std::string kind, key;
    if (table == "drafts" || table == "protocols" || table == "signatures") {
        const auto id = saved_integer(row, "id");
        // The entry's kind is the table name without its last letter: "drafts" gives "draft".
        kind = table.substr(0, table.size() - 1);
        key = id ? std::to_string(*id) : std::string();
    } else if (table == "dossier_members") {
        kind = "dossier";
        // A membership's key joins two columns: person 7 in account "a1" gives "7|a1".
        key = std::to_string(saved_integer(row, "person_id").value_or(0)) + "|" + saved_text(row, "account_id");
    } else {
        return {};
    }
    std::uint64_t changed = 0;
    for (const auto& sync_id : ids) {
        // An entry is taken only if it has this kind, is unattached or already on this key, and no
        // other entry holds the key. With "o-a o-b" both unattached and drafts 5 and 6 restored,
        // draft 5 takes o-a and is then refused o-b, because o-a holds key 5; draft 6 is refused
        // o-a and takes o-b.
        VRK_TRY_ASSIGN(auto n,
                       conn.execute("UPDATE obj_sync_entries SET local_key = ?3, deleted = 0, purged = 0, local_seq = "
                                    "local_seq + 1 WHERE sync_id = ?1 AND kind = ?2 AND (local_key IS NULL OR "
                                    "local_key = ?3) AND NOT EXISTS (SELECT 1 FROM obj_sync_entries o WHERE o.kind = "
                                    "?2 AND o.local_key = ?3 AND o.sync_id != ?1)",
                                    {sync_id, kind, key}));
        changed += n;
    }
    // No listed entry could be taken, so the row gets a random id. OR IGNORE lets a uniqueness
    // clash pass without failing the restore.
    if (changed == 0)
        VRK_TRY(conn.execute("INSERT OR IGNORE INTO obj_sync_entries(sync_id, kind, local_key, local_seq) VALUES ('o-' "
                             "|| lower(hex(randomblob(16))), ?1, ?2, 1)",
                             {kind, key}));
    return {};
}

}  // namespace

Result<SyncGuardsOn> SyncGuardsOn::begin(Connection& conn) {
    SyncGuardsOn guards(conn);  // switched off again even when only the first went on
    VRK_TRY(conn.exec_batch("UPDATE task_sync_guard SET enabled = 1; UPDATE obj_sync_guard SET enabled = 1"));
    // Moving into the result empties this object's conn_, so its destructor doesn't switch the
    // guards off on return.
    return guards;
}

SyncGuardsOn::~SyncGuardsOn() {
    if (conn_) (void)conn_->exec_batch(kGuardsOff);
}

Status SyncGuardsOn::end() {
    // conn_ is cleared first, so the destructor won't run the batch again, even if it fails here.
    // For the same reason end() may be called only once.
    Connection* conn = std::exchange(conn_, nullptr);
    return conn->exec_batch(kGuardsOff);
}

Status reset_sync_guards(Connection& conn) { return conn.exec_batch(kGuardsOff); }

Result<TrashItem> restore_from_trash(store::Store& store, std::int64_t id, const RestoreStep& after_guards_on) {
    auto conn = store.lock();
    return restore_from_trash(*conn, id, after_guards_on);
}

Result<TrashItem> restore_from_trash(Connection& db, std::int64_t id, const RestoreStep& after_guards_on) {
    Connection* conn = &db;
    struct Stored {
        TrashItem item;
        std::string data, sync_id;
    };
    VRK_TRY_ASSIGN(auto rows, conn->query_rows("SELECT id, kind, title, detail, deleted_at, account_id, data, sync_id "
                                               "FROM trash WHERE id = ?1",
                                               {id}, [](const store::Row& r) {
                                                   return Stored{{r.integer(0), r.text(1), r.text(2), r.text(3),
                                                                  r.integer(4), r.text(5)},
                                                                 r.text(6),
                                                                 r.text(7)};
                                               }));
    if (rows.empty()) return CoreError::not_found("в корзине");
    const Stored& stored = rows.front();
    VRK_TRY_ASSIGN(auto parts, Part::deserialize(stored.data));
    if (stored.item.kind == "event") parts = event_parts(parts, stored.item.account_id);

    VRK_TRY_ASSIGN(auto step, store::Savepoint::begin(*conn));
    std::vector<Part> written;
    {
        VRK_TRY_ASSIGN(auto guards, SyncGuardsOn::begin(*conn));
        if (after_guards_on) VRK_TRY(after_guards_on(*conn));
        VRK_TRY_ASSIGN(written, restore_trash_rows(*conn, parts, stored.item.kind));
        // Called explicitly so that a failure to switch the guards off fails the restore; the
        // destructor would drop it.
        VRK_TRY(guards.end());
    }
    const auto ids = split_ids(stored.sync_id);
    // reattach_sync_entries does nothing for event rows, so an event item's ids are dealt with
    // here.
    if (stored.item.kind == "event")
        for (const auto& sync_id : ids) VRK_TRY(store::purge_event_sync_entry(*conn, sync_id));
    // Uses the rows as written, not as saved: a row may have come back under a fresh id, and its
    // entry must point to that one.
    for (const Part& part : written)
        for (const SavedRow& row : part.rows) VRK_TRY(reattach_sync_entries(*conn, part.tbl, row, ids));
    // Blanked first, so that the purge trigger leaves the entries just reattached alone.
    VRK_TRY(conn->execute("UPDATE trash SET sync_id = '' WHERE id = ?1", {id}));
    VRK_TRY(conn->execute("DELETE FROM trash WHERE id = ?1", {id}));
    VRK_TRY(step.release());
    return stored.item;
}

}  // namespace vrk::trash
