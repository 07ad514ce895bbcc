#include "core/sync/batch_fetch_worker.hpp"

#include "core/mail/letters/letter_storing.hpp"
#include "core/sync/blocking_section.hpp"
#include "core/sync/letter_download.hpp"

namespace vrk::sync {

namespace asio = boost::asio;

std::optional<std::vector<std::uint32_t>> DownloadState::next_batch() {
    std::lock_guard lock(queue_mu);
    if (queue.empty()) return std::nullopt;
    auto batch = std::move(queue.front());
    queue.pop_front();
    return batch;
}

asio::awaitable<WorkerOutcome> batch_fetch_worker(const SyncServices& services, DownloadState& state,
                                            mail::ImapSession session) {
    for (;;) {
        if (state.limit == 0 && state.stop && *state.stop && (*state.stop)()) {
            state.stopped.store(true);
            break;
        }
        auto batch = state.next_batch();
        if (!batch) break;
        auto letters = co_await download_letters(session, *batch, services.blocking, services.pace);
        if (!letters) co_return WorkerOutcome{std::move(session), std::move(letters).error()};
        auto stored = co_await in_blocking_section(services.blocking, [&] {
            return mail::insert_messages(services.store, state.account_id, state.mailbox_id,
                                         *letters);
        });
        if (!stored) co_return WorkerOutcome{std::move(session), std::move(stored).error()};
        state.fetched.fetch_add(letters->size());
        state.stored.fetch_add(*stored);
        const std::uint64_t done = state.done.fetch_add(batch->size()) + batch->size();
        if (state.progress && *state.progress)
            (*state.progress)(
                {state.account_id, events::SyncPhase::Fetching, done, state.total, *stored});
    }
    co_return WorkerOutcome{std::move(session), Status{}};
}

}  // namespace vrk::sync
