// Taking an event off the user's calendar with a copy in the trash, and the
// bookkeeping of the server deletions that this leaves to do. Talking to the
// calendar server is app/calendar/event_deletion_push.hpp; restoring from the
// trash is core/trash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::calendar {

// The program's own events: made here ("vorna-…", "local-…") or from a
// proposal ("proposal-…"). Every other uid is someone else's meeting.
bool is_own_event_uid(std::string_view uid);

// Files the event (its row and its files) in the trash as an "event" item
// titled with its summary ("Встреча" for a blank one) and dated by its start.
// An own event is then deleted and its server copy recorded as a pending
// deletion (with no reference when the row was missing); someone else's is
// only hidden, since its server copy is not ours to remove. An unknown uid is
// no error. All of it or nothing, under one hold of the store lock.
Status delete_event_to_trash(store::Store& store, const std::string& account_id,
                             const std::string& uid, std::int64_t now);

// A deletion the account's calendar server has not confirmed yet.
struct PendingDeletion {
    std::string uid;
    std::string href;  // empty when the event never reached a server
    std::string etag;  // empty when none is known
    std::int64_t start = 0;  // Unix seconds; 0 when unknown
    bool operator==(const PendingDeletion&) const = default;
};

// At most this many are sent per call, the newest first: an old backlog must
// not hold up the deletion the user just made.
inline constexpr std::int64_t kPendingDeletionsPerPush = 50;

Result<std::vector<PendingDeletion>> pending_event_deletions(store::Store& store,
                                                             const std::string& account_id);

// The server took the deletion (or had nothing to delete).
Status clear_deletion_pending(store::Store& store, const std::string& account_id,
                              const std::string& uid);

}  // namespace vrk::calendar
