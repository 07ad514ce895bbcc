// Where the trash meets task and object sync: the trash items found by one of
// the sync ids they list, their deletion times, forgetting an id that another
// device purged, and filing an event that another device put in its trash.
// The caller holds the store lock; none of these opens a transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::store {
class Connection;
}

namespace vrk::trash {

// The deletion time of the first item that lists the id (a whole element of
// its list), or nothing.
Result<std::optional<std::int64_t>> trash_deleted_at_by_sync_id(store::Connection& conn, std::string_view sync_id);

// Sets the deletion time of every item that lists the id; no time changes nothing.
Status trash_set_deleted_at_by_sync_id(store::Connection& conn, std::string_view sync_id,
                                       std::optional<std::int64_t> deleted_at);

// Drops the id from every item's list; an item left without ids is deleted
// without purging anything, since the purge came from the other device.
Status trash_forget_sync_id(store::Connection& conn, std::string_view sync_id);

// Files the event of another device's trash snapshot in the trash of the local
// mailbox with that address (the oldest one when several have it), its rows
// carrying that mailbox's account id. Answers false, writing nothing, when no
// mailbox has the address, the snapshot names no uid, or the event already lies
// in that mailbox's trash. `now` stands in for a missing deletion time.
Result<bool> trash_event_from_sync(store::Connection& conn, std::string_view sync_id, const json::Value& snapshot,
                                   std::optional<std::int64_t> deleted_at, std::int64_t now);

}  // namespace vrk::trash
