// The one-time repair of trash items filed before the trash listed sync ids:
// their objects' sync entries were never marked deleted with a snapshot, so
// the user's other devices do not know the objects lie in the trash. Each such
// item goes through the trash again by the ordinary paths.
#pragma once

#include <cstdint>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::trash {

// Repairs every item without sync ids whose objects can have entries, unless
// the setting "trash_backfill_v1" says it ran already, and answers how many it
// repaired. An event item gets its event entry; any other item is restored,
// filed again (keeping its old deletion time) and its rows deleted again, all
// in one savepoint, so a failure leaves that item as it was. An item whose rows
// exist again (an id taken by a newer object) is skipped. `now` is the filing
// time the new item's deletion time is then set back from.
Result<std::uint64_t> trash_backfill_sync_ids(store::Store& store, std::int64_t now);

}  // namespace vrk::trash
