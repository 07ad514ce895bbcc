#include "core/trash/trash_purge.hpp"

#include "core/store/store.hpp"

namespace vrk::trash {

Status purge_trash_before(store::Store& store, std::int64_t now) {
    auto conn = store.lock();
    VRK_TRY(conn->execute("DELETE FROM trash WHERE deleted_at < ?1", {now - kTrashKeepSeconds}));
    return {};
}

}  // namespace vrk::trash
