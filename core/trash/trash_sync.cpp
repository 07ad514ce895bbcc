/*
 * Finds trash items by a sync id in their space-separated lists and reads, dates or trims them,
 * and files events that another device deleted. Lookups by id share one SQL condition, which
 * matches whole ids only. Forgetting an id rewrites each matching list and deletes the item once
 * its list is empty. Filing resolves the snapshot's mailbox to a local account, checks that the
 * event isn't there already, and only then inserts the item.
 */
#include "core/trash/trash_sync.hpp"

#include <string>
#include <vector>

#include "core/json/record_reader.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/json/writer.hpp"
#include "core/store/connection.hpp"
#include "core/trash/trash_payload.hpp"

namespace vrk::trash {
namespace {

using store::Connection;

// Spaces are put round both the list and the id, so ids at either end match and part of an id
// doesn't: " o-ab " isn't found in " o-abc o-d ". The id must be bound to ?1; other values start
// at ?2.
constexpr const char* kListsId = "instr(' ' || sync_id || ' ', ' ' || ?1 || ' ') > 0";

// The fallback covers a non-object, a missing key and a value that isn't a string; an empty string
// is returned as it is.
std::string text_of(const json::Value& object, const char* key, std::string fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

Result<std::optional<std::int64_t>> trash_deleted_at_by_sync_id(Connection& conn, std::string_view sync_id) {
    VRK_TRY_ASSIGN(auto times, conn.query_rows(std::string("SELECT deleted_at FROM trash WHERE ") + kListsId,
                                               {sync_id}, [](const store::Row& r) { return r.integer(0); }));
    if (times.empty()) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(times.front());
}

Status trash_set_deleted_at_by_sync_id(Connection& conn, std::string_view sync_id,
                                       std::optional<std::int64_t> deleted_at) {
    if (!deleted_at) return {};
    VRK_TRY(conn.execute(std::string("UPDATE trash SET deleted_at = ?2 WHERE ") + kListsId, {sync_id, *deleted_at}));
    return {};
}

Status trash_forget_sync_id(Connection& conn, std::string_view sync_id) {
    struct Listed {
        std::int64_t id;
        std::string ids;
    };
    VRK_TRY_ASSIGN(auto rows, conn.query_rows(std::string("SELECT id, sync_id FROM trash WHERE ") + kListsId,
                                              {sync_id}, [](const store::Row& r) {
                                                  return Listed{r.integer(0), r.text(1)};
                                              }));
    for (const auto& row : rows) {
        std::string kept;
        std::size_t start = 0;
        // With "a x b" and x forgotten, kept becomes "a b". Empty pieces are dropped too, so the
        // new list has single spaces between ids and none at its ends.
        while (start <= row.ids.size()) {
            auto space = row.ids.find(' ', start);
            if (space == std::string::npos) space = row.ids.size();
            const std::string_view piece(row.ids.data() + start, space - start);
            if (!piece.empty() && piece != sync_id) {
                if (!kept.empty()) kept += ' ';
                kept += piece;
            }
            start = space + 1;
        }
        if (!kept.empty()) {
            VRK_TRY(conn.execute("UPDATE trash SET sync_id = ?2 WHERE id = ?1", {row.id, kept}));
            continue;
        }
        // Blanked first: the trigger must not send back a purge that came from elsewhere.
        VRK_TRY(conn.execute("UPDATE trash SET sync_id = '' WHERE id = ?1", {row.id}));
        VRK_TRY(conn.execute("DELETE FROM trash WHERE id = ?1", {row.id}));
    }
    return {};
}

Result<bool> trash_event_from_sync(Connection& conn, std::string_view sync_id, const json::Value& snapshot,
                                   std::optional<std::int64_t> deleted_at, std::int64_t now) {
    const std::string uid = text_of(snapshot, "uid", "");
    VRK_TRY_ASSIGN(auto account, mail::account_id_by_email(conn, text_of(snapshot, "mailbox", "")));
    if (!account || uid.empty()) return false;
    const std::string& account_id = *account;

    // The payload is compact JSON with each event row's columns as keys, so the
    // event's uid appears in it exactly as this text.
    std::string needle = "\"uid\":";
    // The closing quote is part of the needle, so uid "abc" doesn't match a saved "abcd".
    json::append_string(needle, uid);
    VRK_TRY_ASSIGN(bool present, conn.query_row("SELECT EXISTS (SELECT 1 FROM trash WHERE kind='event' AND "
                                                "account_id=?1 AND instr(data, ?2) > 0)",
                                                {account_id, needle}, [](const store::Row& r) { return r.flag(0); }));
    if (present) return false;

    std::vector<Part> parts;
    if (snapshot.is_object() && snapshot.contains("parts")) {
        // Missing or unreadable parts don't stop the filing: the item is then stored with no saved
        // rows.
        auto read = json::read_json<std::vector<Part>>(snapshot.at("parts"));
        if (read) parts = std::move(*read);
    }
    // Only rows that already have the column are changed, so no row gains a column its table may
    // lack.
    for (Part& part : parts)
        for (SavedRow& row : part.rows)
            if (row.contains("account_id")) row["account_id"] = account_id;

    VRK_TRY(conn.execute("INSERT INTO trash (kind, title, detail, account_id, data, deleted_at, sync_id) VALUES "
                         "('event', ?1, ?2, ?3, ?4, ?5, ?6)",
                         {text_of(snapshot, "title", "Встреча"), text_of(snapshot, "detail", ""), account_id,
                          Part::serialize(parts), deleted_at.value_or(now), sync_id}));
    return true;
}

}  // namespace vrk::trash
