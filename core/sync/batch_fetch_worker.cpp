/*
 * Drains a queue of UID batches over one IMAP session, downloading the next batch while the
 * previous one is parsed and stored. A worker thus holds at most two batches at once. The shared
 * DownloadState is built for several workers: the queue is popped under a mutex, the counters are
 * added to atomically, and each insert first acquires a turn from store_turn. Each return hands
 * the session back to the caller together with the status.
 */
#include "core/sync/batch_fetch_worker.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <span>

#include "core/mail/imap/fetch_response.hpp"
#include "core/mail/letters/letter_storing.hpp"
#include "core/sync/blocking_section.hpp"
#include "core/sync/letter_download.hpp"

namespace vrk::sync {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

using RawLetters = std::vector<mail::imap::FetchedLetter>;

// A batch downloaded and waiting to be parsed and stored.
struct Downloaded {
    // How many UIDs were asked for; progress counts these, so it still advances fully when fewer
    // letters come back.
    std::size_t uids = 0;
    RawLetters raw;
};

asio::awaitable<void> download(const SyncServices& services, mail::ImapSession& session,
                               std::vector<std::uint32_t> uids, std::optional<Result<RawLetters>>& out) {
    // The result leaves through a reference and a failure stays a value, so this can be joined by
    // && with storing without an error on one side cancelling the other.
    out.emplace(co_await fetch_raw_letters(session, std::move(uids), services.pace));
}

asio::awaitable<void> parse_part(const SyncServices& services, std::span<mail::imap::FetchedLetter> raw,
                                 std::vector<mail::ParsedLetter>& out) {
    // The span only points at the letters; store_batch keeps them alive until both halves are
    // parsed.
    out = co_await in_blocking_section(services.blocking, [raw] { return parse_raw_letters(raw); });
}

// A batch parsed in two halves side by side (parsing is most of a batch's
// processor time), then stored in one transaction; counts and progress follow.
asio::awaitable<Status> store_batch(const SyncServices& services, DownloadState& state, Downloaded batch) {
    const std::span<mail::imap::FetchedLetter> all(batch.raw);
    // Five letters split into 2 and 3; a single letter leaves the first half empty.
    const std::size_t half = all.size() / 2;
    std::vector<mail::ParsedLetter> letters, rest;
    co_await (parse_part(services, all.first(half), letters) &&
              parse_part(services, all.subspan(half), rest));
    // Drops the raw letters before waiting for the store turn, so they do not take up memory
    // meanwhile. `all` must not be used after this.
    batch.raw = {};
    letters.insert(letters.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    rest = {};

    // The inner coroutine limits the turn's lifetime to the insert, so it is not held through the
    // counting and the progress callback.
    auto stored = co_await [&]() -> asio::awaitable<Result<std::uint64_t>> {
        auto turn = co_await state.store_turn->acquire();
        co_return co_await in_blocking_section(services.blocking, [&] {
            return mail::insert_messages(services.store, state.account_id, state.mailbox_id, letters);
        });
    }();
    if (!stored) co_return std::move(stored).error();
    state.fetched.fetch_add(letters.size());
    state.stored.fetch_add(*stored);
    // fetch_add answers the value before the addition: with 100 done and a batch of 50 this
    // reports 150, even if another worker adds its own at the same time.
    const std::uint64_t done = state.done.fetch_add(batch.uids) + batch.uids;
    if (state.progress && *state.progress)
        (*state.progress)({state.account_id, events::SyncPhase::Fetching, done, state.total, *stored});
    co_return Status{};
}

asio::awaitable<void> store_into(const SyncServices& services, DownloadState& state, Downloaded batch,
                                 Status& out) {
    out = co_await store_batch(services, state, std::move(batch));
}

// The next batch to download, or none when the queue is empty or the stop
// check asks to give way.
std::optional<std::vector<std::uint32_t>> take_batch(DownloadState& state) {
    // The stop check is consulted only when `limit` is 0. It runs before the pop, so a batch not
    // taken stays in the queue, and `stopped` tells this end apart from an empty queue.
    if (state.limit == 0 && state.stop && *state.stop && (*state.stop)()) {
        state.stopped.store(true);
        return std::nullopt;
    }
    return state.next_batch();
}

}  // namespace

std::optional<std::vector<std::uint32_t>> DownloadState::next_batch() {
    std::lock_guard lock(queue_mu);
    if (queue.empty()) return std::nullopt;
    auto batch = std::move(queue.front());
    queue.pop_front();
    return batch;
}

asio::awaitable<WorkerOutcome> batch_fetch_worker(const SyncServices& services, DownloadState& state,
                                                  mail::ImapSession session) {
    std::optional<Downloaded> waiting;
    for (;;) {
        auto uids = take_batch(state);
        if (!uids) break;
        // Read now, because the list is moved into the download below.
        const std::size_t count = uids->size();
        std::optional<Result<RawLetters>> raw;
        Status stored;
        if (waiting) {
            co_await (download(services, session, std::move(*uids), raw) &&
                      store_into(services, state, std::move(*waiting), stored));
            waiting.reset();
        } else {
            co_await download(services, session, std::move(*uids), raw);
        }
        // A storing error wins when both sides failed, and the batch just downloaded is then
        // dropped. When only the download failed, the previous batch is already stored.
        if (!stored) co_return WorkerOutcome{std::move(session), std::move(stored)};
        if (!*raw) co_return WorkerOutcome{std::move(session), std::move(*raw).error()};
        waiting.emplace(Downloaded{count, std::move(**raw)});
    }
    // The last batch has no further download to run beside, so it is stored here, also after a
    // requested stop.
    if (waiting) {
        auto stored = co_await store_batch(services, state, std::move(*waiting));
        if (!stored) co_return WorkerOutcome{std::move(session), std::move(stored)};
    }
    co_return WorkerOutcome{std::move(session), Status{}};
}

}  // namespace vrk::sync
