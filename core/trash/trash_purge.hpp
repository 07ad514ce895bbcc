// Dropping trash items for good once they have been kept long enough: the
// purge that every start runs. Filing items is trash_put's, listing and
// restoring them belong to the trash view's operations.
#pragma once

#include <cstdint>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::trash {

// How long a deleted object can still be brought back: 30 days.
inline constexpr std::int64_t kTrashKeepSeconds = 2'592'000;

// Deletes every item deleted more than kTrashKeepSeconds before `now` (Unix
// seconds); callers pass the current time, not the cut-off. Runs at start, and
// switches both sync guards off first. The sync trigger
// marks the removed items' sync entries purged in the same statement, so the
// removal reaches the user's other devices. Takes the store lock.
Status purge_trash_before(store::Store& store, std::int64_t now);

}  // namespace vrk::trash
