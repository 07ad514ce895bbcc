// Bringing a trash item back: its saved rows written again with the sync
// triggers held off, its sync entries attached to the rows once more, and the
// item gone from the trash, all or nothing. Filing is trash_put.hpp; the rows'
// own writing is trash_payload.hpp's.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "core/error/result.hpp"
#include "core/trash/trash_items.hpp"

namespace vrk::store {
class Connection;
class Store;
}  // namespace vrk::store

namespace vrk::trash {

// Switches both sync guards (tasks and objects) on for its lifetime, so that
// writing rows back neither invents sync entries nor counts as a local change,
// and off again however the scope ends.
class SyncGuardsOn {
public:
    static Result<SyncGuardsOn> begin(store::Connection& conn);
    SyncGuardsOn(SyncGuardsOn&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
    SyncGuardsOn& operator=(SyncGuardsOn&&) = delete;
    ~SyncGuardsOn();
    // Switches them off now, with the failure to do so reported.
    Status end();

private:
    explicit SyncGuardsOn(store::Connection& conn) : conn_(&conn) {}
    store::Connection* conn_;
};

// Both guards off. The guards are on only inside one hold of the store lock, so
// a guard found on at start was left by a run that ended mid-way; the purge at
// start needs them off to reach the other devices.
Status reset_sync_guards(store::Connection& conn);

// Runs inside the restore right after the guards went on; a test makes a
// statement fail there.
using RestoreStep = std::function<Status(store::Connection&)>;

// Restores item `id` and answers it as it was listed. The rows, the sync
// entries and the item's removal happen in one savepoint: a failure anywhere
// leaves the item in the trash and nothing of it restored. A row whose id a
// newer object holds now comes back under a fresh id, its sync entry following
// it. An event item brings back only its event and the event's files, under the
// item's own account and the event's uid. Unknown id: "не найдено: в корзине".
// Takes the store lock.
Result<TrashItem> restore_from_trash(store::Store& store, std::int64_t id, const RestoreStep& after_guards_on = {});

// The same on a connection whose store lock the caller holds.
Result<TrashItem> restore_from_trash(store::Connection& conn, std::int64_t id,
                                     const RestoreStep& after_guards_on = {});

}  // namespace vrk::trash
