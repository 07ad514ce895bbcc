/*
 * Files rows in the trash: trash_put copies the rows that the sources match, has trash_sync_ids
 * collect or make their sync entries with a snapshot of the content, and inserts one item holding
 * both the copy and the ids. The rows themselves are left for the caller to delete, and that must
 * come afterwards, because the copy and the snapshots of tasks and other synced objects are read
 * from the live tables. No savepoint is opened here, so a caller that needs all or nothing holds
 * one around the filing and the deletes.
 */
#include "core/trash/trash_put.hpp"

#include <algorithm>

#include "core/json/writer.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/object_sync/object_payload.hpp"
#include "core/proposals/portable_task.hpp"
#include "core/store/connection.hpp"
#include "core/store/value_lookups.hpp"
#include "core/text/unicode.hpp"
#include "core/trash/trash_payload.hpp"

namespace vrk::trash {

using store::Connection;
using store::SqlParam;

// The text parameters are views into source.params, so the source must outlive the returned
// vector.
std::vector<SqlParam> source_params(const TrashSource& source) {
    std::vector<SqlParam> out;
    out.reserve(source.params.size());
    for (const auto& p : source.params) {
        if (const auto* n = std::get_if<std::int64_t>(&p))
            out.emplace_back(*n);
        else
            out.emplace_back(std::get<std::string>(p));
    }
    return out;
}

namespace {

// The sync entries of one saved row, keyed as the sync triggers key them
// (tables whose rows have no entry of their own, event files for instance,
// give none), each given the object's content as its snapshot: the entry
// outlives the row, and sync sends the snapshot as the deleted object.
Result<std::vector<std::string>> sync_ids_of_row(Connection& conn, std::string_view table, const SavedRow& row) {
    // Task entries live in their own table and point at the row by task_id; the other kinds share
    // obj_sync_entries, keyed by kind and local_key.
    if (table == "tasks") {
        const auto id = saved_integer(row, "id");
        if (!id) return std::vector<std::string>{};
        VRK_TRY_ASSIGN(auto ids,
                       store::collect_string_rows(conn, "SELECT sync_id FROM task_sync_entries WHERE task_id = ?1", {*id}));
        if (ids.empty()) return ids;
        // A row the reader refuses (a value of the wrong type, as an old or
        // damaged row may hold) still goes to the trash, without a snapshot.
        const auto task = proposals::read_portable_task(conn, *id);
        if (task.ok() && *task)
            for (const auto& sync_id : ids)
                VRK_TRY(conn.execute("UPDATE task_sync_entries SET snapshot = ?2 WHERE sync_id = ?1",
                                     {sync_id, json::to_json_text(**task)}));
        return ids;
    }
    std::string kind, key;
    if (table == "drafts" || table == "protocols" || table == "signatures") {
        const auto id = saved_integer(row, "id");
        if (!id) return std::vector<std::string>{};
        // The entry kind is the table name without its last letter: "drafts" gives "draft".
        kind = std::string(table.substr(0, table.size() - 1));
        key = std::to_string(*id);
    } else if (table == "dossier_members") {
        kind = "dossier";
        key = std::to_string(saved_integer(row, "person_id").value_or(0)) + "|" + saved_text(row, "account_id");
    } else {
        return std::vector<std::string>{};
    }
    // Entries with local_only set are left out: they get no snapshot and are not listed in the
    // item.
    VRK_TRY_ASSIGN(auto ids,
                   store::collect_string_rows(
                       conn, "SELECT sync_id FROM obj_sync_entries WHERE kind = ?1 AND local_key = ?2 AND local_only = 0",
                       {kind, key}));
    if (ids.empty()) return ids;
    // As with tasks, content that cannot be read leaves the ids listed, without a new snapshot.
    const auto payload = object_sync::obj_sync_payload(conn, kind, key);
    if (payload.ok() && *payload)
        for (const auto& sync_id : ids)
            VRK_TRY(conn.execute("UPDATE obj_sync_entries SET snapshot = ?2 WHERE sync_id = ?1",
                                 {sync_id, json::to_json_text(**payload)}));
    return ids;
}

// Calendar events have no sync entries while they live; the event's entry is
// made when it goes to the trash, marked deleted, with the whole item as its
// snapshot so that another device can file the same event in its own trash.
Result<std::string> event_sync_id(Connection& conn, const std::vector<Part>& parts, std::string_view title,
                                  std::string_view detail, std::string_view account_id) {
    auto events = std::find_if(parts.begin(), parts.end(), [](const Part& p) { return p.tbl == "events"; });
    if (events == parts.end() || events->rows.empty()) return std::string();
    // The first event row stands for the whole item. Without a uid there is no key, and the empty
    // answer tells the caller that no entry was made.
    const std::string uid = saved_text(events->rows.front(), "uid");
    if (uid.empty()) return std::string();
    const std::string key = uid + "|" + std::string(account_id);
    // An entry that already exists under this key is used again, so deleting the same event twice
    // does not give it a second sync id.
    VRK_TRY(conn.execute("INSERT INTO obj_sync_entries(sync_id,kind,local_key,deleted,local_seq) SELECT 'o-' || "
                         "lower(hex(randomblob(16))),'event',?1,1,1 WHERE NOT EXISTS (SELECT 1 FROM obj_sync_entries "
                         "WHERE kind='event' AND local_key=?1)",
                         {key}));
    auto listed = json::Value::array();
    for (const Part& part : parts) listed.push_back({{"rows", part.rows}, {"tbl", part.tbl}});
    const json::Value snapshot = {{"detail", detail},
                                  {"mailbox", mail::email_after_colon(account_id)},
                                  {"parts", std::move(listed)},
                                  {"title", title},
                                  {"uid", uid}};
    // Runs for new and existing entries alike: a new one goes from local_seq 1 to 2, an old one
    // goes up by one and loses its purged mark.
    VRK_TRY(conn.execute("UPDATE obj_sync_entries SET deleted=1, purged=0, local_seq=local_seq+1, snapshot=?2 WHERE "
                         "kind='event' AND local_key=?1",
                         {key, json::to_json_text(snapshot)}));
    return store::event_sync_id(conn, key);
}

}  // namespace

Result<std::string> trash_sync_ids(Connection& conn, const std::vector<Part>& parts, std::string_view kind,
                                       std::string_view title, std::string_view detail,
                                       std::string_view account_id) {
    // The files of an event travel in the snapshot's parts and get no ids of their own.
    if (kind == "event") return event_sync_id(conn, parts, title, detail, account_id);
    std::string joined;
    for (const Part& part : parts) {
        for (const SavedRow& row : part.rows) {
            VRK_TRY_ASSIGN(auto ids, sync_ids_of_row(conn, part.tbl, row));
            for (const auto& id : ids) {
                if (!joined.empty()) joined += ' ';
                joined += id;
            }
        }
    }
    return joined;
}

// Answers the new item's id, or nothing when no source matched a row, in which case no sync entry
// is touched.
Result<std::optional<std::int64_t>> trash_put(Connection& conn, std::string_view kind, std::string_view title,
                                              std::string_view detail, std::string_view account_id,
                                              const std::vector<TrashSource>& sources, std::int64_t now) {
    std::vector<Part> parts;
    // The parts keep the order of the sources, and restore_trash_rows puts them back in that
    // order.
    for (const TrashSource& source : sources) {
        const auto params = source_params(source);
        VRK_TRY_ASSIGN(auto part, capture_trash_rows(conn, source.tbl, source.filter, store::Params(params)));
        if (part) parts.push_back(std::move(*part));
    }
    if (parts.empty()) return std::optional<std::int64_t>{};

    VRK_TRY_ASSIGN(std::string sync_ids, trash_sync_ids(conn, parts, kind, title, detail, account_id));
    // The title is trimmed for the trash row alone; an event's snapshot carries it as passed in.
    VRK_TRY(conn.execute(
        "INSERT INTO trash (kind, title, detail, account_id, data, deleted_at, sync_id) VALUES (?1, ?2, ?3, ?4, ?5, "
        "?6, ?7)",
        {kind, text::trim(title), detail, account_id, Part::serialize(parts), now, sync_ids}));
    // Must be read before another insert runs on this connection, which would replace the value.
    return std::optional<std::int64_t>(conn.last_insert_rowid());
}

// The spaces added on both sides make whole ids match: "o-1" is found in the list "o-1 o-22" but
// not in "o-12".
Result<bool> trash_has_sync_id(Connection& conn, std::string_view sync_id) {
    VRK_TRY_ASSIGN(auto found,
                   conn.query_row("SELECT EXISTS (SELECT 1 FROM trash WHERE instr(' ' || sync_id || ' ', ' ' || ?1 || "
                                  "' ') > 0)",
                                  {sync_id}, [](const store::Row& r) { return r.flag(0); }));
    return found;
}

}  // namespace vrk::trash
