/*
 * Takes the trash items whose sync_id is empty, oldest deletion first, and tries to give them sync
 * ids in one of two ways. An event item keeps its row, and its entry is made from the saved parts;
 * an item of the synced tables is restored, filed anew and deleted again, since trash_put reads
 * live rows. Each item has its own hold of the lock and its own savepoint, so a failure ends the
 * run but keeps the items done before it.
 */
#include "core/trash/trash_backfill.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/store/store.hpp"
#include "core/trash/trash_payload.hpp"
#include "core/trash/trash_put.hpp"
#include "core/trash/trash_restore.hpp"

namespace vrk::trash {
namespace {

using store::Connection;

constexpr const char* kDoneSetting = "trash_backfill_v1";
// The tables whose rows trash_put looks up sync entries for; a part of another table keeps an item
// from being filed again.
constexpr std::array<std::string_view, 5> kSyncedTables = {"tasks", "drafts", "protocols", "signatures",
                                                           "dossier_members"};

struct OldItem {
    std::int64_t id = 0;
    std::string kind, title, detail, account_id;
    std::int64_t deleted_at = 0;
    std::string data;
};


// The request that finds a saved row again by its key.
TrashSource source_of(const std::string& table, const SavedRow& row) {
    if (table == "dossier_members") {
        return {table, "person_id = ?1 AND account_id = ?2",
                {saved_integer(row, "person_id").value_or(0), saved_text(row, "account_id")}};
    }
    return {table, "id = ?1", {saved_integer(row, "id").value_or(0)}};
}


// Table and filter are joined into the SQL as text, so the table names must have been checked
// against kSyncedTables first; the values are bound.
Result<bool> any_exists(Connection& conn, const std::vector<TrashSource>& sources) {
    for (const auto& source : sources) {
        const auto params = source_params(source);
        VRK_TRY_ASSIGN(auto found, conn.query_rows("SELECT EXISTS (SELECT 1 FROM " + source.tbl + " WHERE " +
                                                       source.filter + ")",
                                                   store::Params(params), [](const store::Row& r) { return r.flag(0); }));
        if (!found.empty() && found.front()) return true;
    }
    return false;
}

// Restored, filed again with its old time and its rows deleted again, or
// nothing at all.
Status file_again(Connection& conn, const OldItem& item, const std::vector<TrashSource>& sources, std::int64_t now) {
    VRK_TRY_ASSIGN(auto step, store::Savepoint::begin(conn));
    VRK_TRY(restore_from_trash(conn, item.id));
    // The rows must be back in their tables here, because trash_put copies them from there and
    // finds their sync entries by id.
    VRK_TRY_ASSIGN(auto filed, trash_put(conn, item.kind, item.title, item.detail, item.account_id, sources, now));
    // The purge by age counts from deleted_at: with the old time put back, an item deleted 20 days
    // ago has 10 of its 30 days left, not a new 30.
    if (filed) VRK_TRY(conn.execute("UPDATE trash SET deleted_at = ?2 WHERE id = ?1", {*filed, item.deleted_at}));
    for (const auto& source : sources) {
        const auto params = source_params(source);
        VRK_TRY(conn.execute("DELETE FROM " + source.tbl + " WHERE " + source.filter, store::Params(params)));
    }
    return step.release();
}

}  // namespace

Result<std::uint64_t> trash_backfill_sync_ids(store::Store& store, std::int64_t now) {
    VRK_TRY_ASSIGN(auto done, store.get_setting(kDoneSetting));
    if (done) return std::uint64_t{0};
    std::vector<OldItem> items;
    {
        auto conn = store.lock();
        VRK_TRY_ASSIGN(items, conn->query_rows("SELECT id, kind, title, detail, account_id, deleted_at, data FROM "
                                               "trash WHERE sync_id = '' ORDER BY deleted_at",
                                               {}, [](const store::Row& r) {
                                                   return OldItem{r.integer(0), r.text(1), r.text(2), r.text(3),
                                                                  r.text(4), r.integer(5), r.text(6)};
                                               }));
    }
    std::uint64_t repaired = 0;
    for (const OldItem& item : items) {
        auto parts = Part::deserialize(item.data);
        if (!parts) continue;
        const auto all_of_tables = [&](auto&& allowed) {
            return std::all_of(parts->begin(), parts->end(), [&](const Part& p) { return allowed(p.tbl); });
        };
        auto conn = store.lock();
        if (item.kind == "event" &&
            all_of_tables([](const std::string& t) { return t == "events" || t == "event_files"; })) {
            VRK_TRY_ASSIGN(auto step, store::Savepoint::begin(*conn));
            VRK_TRY_ASSIGN(auto ids, trash_sync_ids(*conn, *parts, "event", item.title, item.detail, item.account_id));
            if (ids.empty()) continue;  // the savepoint rolls back, leaving the item as it was
            VRK_TRY(conn->execute("UPDATE trash SET sync_id = ?2 WHERE id = ?1", {item.id, ids}));
            VRK_TRY(step.release());
            ++repaired;
            continue;
        }
        // all_of_tables is true for an empty list, so an item without parts needs its own test.
        if (parts->empty() || !all_of_tables([](const std::string& t) {
                return std::find(kSyncedTables.begin(), kSyncedTables.end(), t) != kSyncedTables.end();
            }))
            continue;
        std::vector<TrashSource> sources;
        for (const Part& part : *parts)
            for (const SavedRow& row : part.rows) sources.push_back(source_of(part.tbl, row));
        auto exists = any_exists(*conn, sources);
        // The sources name the rows by their saved ids. If id 7 belongs to a newer task by now,
        // the restore would give the old task a fresh id, and the delete in file_again would then
        // remove the newer one.
        if (!exists || *exists) continue;
        VRK_TRY(file_again(*conn, item, sources, now));
        ++repaired;
    }
    // Reached only when no item returned a failure, so a failed run is taken up again at the next
    // call, while skipped items are not looked at again.
    VRK_TRY(store.set_setting(kDoneSetting, "1"));
    return repaired;
}

}  // namespace vrk::trash
