#include "core/trash/trash_purge.hpp"

#include "core/store/store.hpp"
#include "core/trash/trash_restore.hpp"

namespace vrk::trash {

Status purge_trash_before(store::Store& store, std::int64_t now) {
    auto conn = store.lock();
    // The guards are on only within one hold of the lock, so a guard found on at
    // start was left by a run that stopped half-way; with it on, the purge would
    // not reach the other devices, nor would any later local change.
    VRK_TRY(reset_sync_guards(*conn));
    VRK_TRY(conn->execute("DELETE FROM trash WHERE deleted_at < ?1", {now - kTrashKeepSeconds}));
    return {};
}

}  // namespace vrk::trash
