// One of the parallel downloaders of a folder: takes the next batch of UIDs,
// downloads it on its own session, parses it and stores it in one transaction
// and reports progress, until the queue is empty, a newer synchronisation asks
// it to give way, or something fails. Choosing the batches is the folder
// synchronisation's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error/result.hpp"
#include "core/events/sync_progress.hpp"
#include "core/mail/imap/session.hpp"
#include "core/sync/sync_services.hpp"
#include "core/tasks/task_permits.hpp"

namespace vrk::sync {

// What the workers of one folder share. The queue's lock is held only to take
// one batch; the counters are added to atomically, because the workers may be
// resumed on different threads.
struct DownloadState {
    std::string account_id;  // also the progress label
    std::int64_t mailbox_id = 0;
    std::size_t limit = 0;  // 0: no letter limit, and the stop check is asked before each batch
    std::uint64_t total = 0;
    const events::SyncProgressSink* progress = nullptr;
    const events::SyncStopCheck* stop = nullptr;

    std::mutex queue_mu;
    std::deque<std::vector<std::uint32_t>> queue;

    // The workers store one at a time anyway (the store has one writer); the
    // others wait for their turn here instead of holding a blocking thread
    // that another worker's parsing could use.
    std::shared_ptr<tasks::TaskPermits> store_turn = std::make_shared<tasks::TaskPermits>(1);

    std::atomic<std::uint64_t> fetched{0};
    std::atomic<std::uint64_t> stored{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> stopped{false};

    std::optional<std::vector<std::uint32_t>> next_batch();
};

struct WorkerOutcome {
    mail::ImapSession session;
    Status outcome;  // the first failure of this worker, or none
};

// While one batch is parsed and stored, the session already downloads the
// next, so that neither the network nor the processors wait for the other. A
// batch downloaded when the stop check asks to give way is still stored. The
// session always comes back with the outcome, so that the caller can put a
// healthy one back into the pool and close a failed one.
boost::asio::awaitable<WorkerOutcome> batch_fetch_worker(const SyncServices& services,
                                                   DownloadState& state, mail::ImapSession session);

}  // namespace vrk::sync
