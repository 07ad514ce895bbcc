// Bringing one folder of a mailbox in line with the server, optionally for the
// last N days only: the listing, letters gone from the server, the server's
// read marks, a new UIDVALIDITY, the server's count, and the new letters
// downloaded newest first in batches of 100 over up to four sessions, each
// batch stored as it arrives. Which folders and in which passes is the run's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/error/result.hpp"
#include "core/events/sync_progress.hpp"
#include "core/sync/folder_sync_result.hpp"
#include "core/sync/session_pool.hpp"
#include "core/sync/sync_services.hpp"

namespace vrk::sync {

struct FolderToSync {
    std::optional<std::uint32_t> period_days;  // only the letters of the last N days count
    std::string account_id;
    std::string server_folder;  // the name to SELECT on the pool's sessions
    std::string folder_key;     // the folder's name in the store ("@shared:…" for a shared box's)
    std::string role;
    std::size_t limit = 0;  // at most this many new letters; 0: no limit
};

// Answers the letters fetched and newly stored, and whether a worker gave way
// to the stop check (asked only when there is no limit); no notes. The pool is
// this call's alone while it lasts: healthy sessions go back to it, failed ones
// are closed. Letters stored by finished batches stay stored whatever happens.
boost::asio::awaitable<Result<FolderSyncResult>> sync_period(
    const SyncServices& services, const FolderToSync& folder, SessionPool& pool,
    const events::SyncProgressSink& progress, const events::SyncStopCheck& stop);

}  // namespace vrk::sync
