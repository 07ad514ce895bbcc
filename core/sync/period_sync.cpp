// Every store call runs in a blocking section, the short ones too: the store
// lock may be held by another mailbox's batch, and that wait must not stall
// the sessions of this process that are waiting on the network.
#include "core/sync/period_sync.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <vector>

#include "core/log/module_log.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/mail/imap/listing.hpp"
#include "core/sync/blocking_section.hpp"
#include "core/sync/deleted_folders.hpp"
#include "core/sync/batch_fetch_worker.hpp"
#include "core/sync/period_search.hpp"
#include "core/sync/shared_mailbox.hpp"

namespace vrk::sync {
namespace {

namespace asio = boost::asio;

// The unit one worker takes, downloads and stores: 250 new letters make batches of 100, 100 and
// 50.
constexpr std::size_t kBatchLetters = 100;

// The session travels with the listing because list_folder may have replaced the one it was given;
// the caller must go on with this one, on which the folder is selected.
struct Listed {
    mail::ImapSession session;
    mail::FolderUids uids;
};

// The listing, with one second chance for a pooled session that went stale
// while it waited; a fresh session that fails is not tried again.
asio::awaitable<Result<Listed>> list_folder(const SyncServices& services, SessionPool& pool,
                                            PooledSession taken, const std::string& folder) {
    auto listed = co_await mail::search_uids(taken.session, folder, services.pace);
    if (listed) co_return Listed{std::move(taken.session), std::move(*listed)};
    // A missing folder is a proper answer over a working connection, so the session returns to the
    // pool and no second try is made.
    if (mail::is_missing_folder_error(listed.error().text())) {
        pool.give_back(std::move(taken.session));
        co_return std::move(listed).error();
    }
    if (taken.fresh) co_return std::move(listed).error();
    {
        auto stale = std::move(taken.session);
    }  // closed before its replacement takes a connection place
    // Opens a connection instead of taking from the pool, since another waiting session could be
    // just as stale.
    auto replacement = co_await pool.open();
    if (!replacement) co_return std::move(replacement).error();
    auto again = co_await mail::search_uids(*replacement, folder, services.pace);
    if (!again) co_return std::move(again).error();
    co_return Listed{std::move(*replacement), std::move(*again)};
}

// One more session selected on the folder, for a parallel download.
asio::awaitable<Result<mail::ImapSession>> add_session(SessionPool& pool,
                                                       const std::string& folder) {
    auto taken = co_await take_pooled_session(pool);
    if (!taken) co_return std::move(taken).error();
    auto selected = co_await mail::select_folder(taken->session, folder);
    // Returned with the folder already selected, which the UID FETCH of a worker relies on.
    if (selected) co_return std::move(taken->session);
    if (taken->fresh) co_return CoreError::imap("папка " + folder + " не открылась");
    { auto stale = std::move(taken->session); }
    auto replacement = co_await pool.open();
    if (!replacement) co_return std::move(replacement).error();
    auto again = co_await mail::select_folder(*replacement, folder);
    if (!again) co_return std::move(again).error();
    co_return std::move(*replacement);
}

// Stores the outcome in a slot of its own and returns void, so the launches in the group share one
// type and no two workers write to the same place.
asio::awaitable<void> run_worker(const SyncServices& services, DownloadState& state,
                                 mail::ImapSession session, std::optional<WorkerOutcome>& out) {
    out.emplace(co_await batch_fetch_worker(services, state, std::move(session)));
}

// All workers together on this call's executor; they interleave at their
// network waits and at their blocking sections.
asio::awaitable<std::vector<std::optional<WorkerOutcome>>> run_workers(
    const SyncServices& services, DownloadState& state, std::vector<mail::ImapSession> sessions) {
    // Sized once before the launches: the workers hold references to the elements, so the vector
    // must not grow or shrink until they end.
    std::vector<std::optional<WorkerOutcome>> outcomes(sessions.size());
    auto executor = co_await asio::this_coro::executor;
    using Launch =
        decltype(asio::co_spawn(executor, std::declval<asio::awaitable<void>>(), asio::deferred));
    std::vector<Launch> launches;
    launches.reserve(sessions.size());
    // A deferred launch does not start here; the workers begin when the group is awaited below.
    for (std::size_t i = 0; i < sessions.size(); ++i)
        launches.push_back(asio::co_spawn(
            executor, run_worker(services, state, std::move(sessions[i]), outcomes[i]),
            asio::deferred));
    // Waiting for all, even after one has thrown, keeps `state` and the slots alive for as long as
    // a worker uses them.
    auto [order, faults] = co_await asio::experimental::make_parallel_group(std::move(launches))
                               .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    // Past this loop every slot is filled, which is why sync_period reads the outcomes without
    // checking them.
    for (auto& fault : faults)
        if (fault) std::rethrow_exception(fault);
    co_return outcomes;
}

}  // namespace

// Works in a fixed order: list the server's UIDs, bring the stored letters in line with them, pick
// the missing ones, download those in parallel and finally drop the local copies. Each step builds
// on the previous one, and an error ends the call with the finished steps kept in the store.
asio::awaitable<Result<FolderSyncResult>> sync_period(const SyncServices& services,
                                                      const FolderToSync& folder, SessionPool& pool,
                                                      const events::SyncProgressSink& progress,
                                                      const events::SyncStopCheck& stop) {
    auto report = [&](std::uint64_t done, std::uint64_t total, std::uint64_t stored_now) {
        if (progress)
            progress({folder.account_id, events::SyncPhase::Fetching, done, total, stored_now});
    };
    auto& store = services.store;

    auto taken = co_await take_pooled_session(pool);
    if (!taken) co_return std::move(taken).error();
    auto listed = co_await list_folder(services, pool, std::move(*taken), folder.server_folder);
    if (!listed) co_return std::move(listed).error();
    mail::ImapSession session = std::move(listed->session);
    const mail::FolderUids server = std::move(listed->uids);

    // Checked after the network waits of the listing and before the first store call, so a shared
    // folder deleted in the meantime is not recorded again.
    if (folder.folder_key.starts_with(kSharedFolderPrefix) &&
        was_folder_deleted(folder.folder_key)) {
        pool.give_back(std::move(session));
        co_return FolderSyncResult{};
    }

    std::optional<std::unordered_set<std::uint32_t>> period;
    // An empty folder needs no search. The period then stays unset, which in_period reads as
    // "everything", with no UIDs to apply it to.
    if (folder.period_days && !server.uids.empty()) {
        auto found =
            co_await search_period(session, services.now(), *folder.period_days, services.pace);
        if (!found) co_return std::move(found).error();
        period.emplace(found->begin(), found->end());
    }

    auto cursor = co_await in_blocking_section(services.blocking, [&] {
        return mail::set_mailbox_role(store, folder.account_id, folder.folder_key, folder.role);
    });
    if (!cursor) co_return std::move(cursor).error();
    const std::int64_t mailbox_id = cursor->id;
    // Noted before the download, so that the clean-up at the end touches only copies that existed
    // now and not one added while letters were arriving.
    auto local_only = co_await in_blocking_section(
        services.blocking, [&] { return mail::local_only_message_ids(store, mailbox_id); });
    if (!local_only) co_return std::move(local_only).error();

    // Built from the full listing, not the period: a stored letter older than the period is kept
    // as long as the server still has it.
    const std::unordered_set<std::uint32_t> on_server(server.uids.begin(), server.uids.end());
    // UIDs keep their meaning only while UIDVALIDITY is unchanged. With another value the same
    // number may name a different letter, so nothing is compared and the mailbox is reset instead.
    if (cursor->uid_validity == server.uid_validity) {
        auto deleted = co_await in_blocking_section(services.blocking, [&] {
            return mail::delete_vanished_messages(store, mailbox_id, on_server);
        });
        if (!deleted) co_return std::move(deleted).error();
        auto seen = co_await search_seen(session, services.pace);
        if (!seen) co_return std::move(seen).error();
        const std::unordered_set<std::uint32_t> seen_set(seen->begin(), seen->end());
        auto changed = co_await in_blocking_section(
            services.blocking, [&] { return mail::sync_seen_flags(store, mailbox_id, seen_set); });
        if (!changed) co_return std::move(changed).error();
        // Deletions and changed read marks are reported as stored letters with zero totals, so
        // that the front end learns of them even if nothing new is downloaded.
        if (*deleted + *changed != 0) report(0, 0, *deleted + *changed);
    } else {
        auto reset = co_await in_blocking_section(services.blocking, [&] {
            return mail::reset_mailbox(store, mailbox_id, server.uid_validity);
        });
        if (!reset) co_return std::move(reset).error();
    }

    auto in_period = [&](std::uint32_t uid) { return !period || period->contains(uid); };
    // Counts the period's letters only: with 5000 on the server and 1200 within the period, the
    // total is 1200.
    const auto total = static_cast<std::uint64_t>(
        std::count_if(server.uids.begin(), server.uids.end(), in_period));
    auto counted = co_await in_blocking_section(services.blocking, [&] {
        return mail::set_remote_total(store, mailbox_id, static_cast<std::int64_t>(total));
    });
    if (!counted) co_return std::move(counted).error();
    // Read after the deletions or the reset, so that it shows what is really left and a dropped
    // letter can be fetched again.
    auto stored_uids = co_await in_blocking_section(
        services.blocking, [&] { return mail::mailbox_uids(store, mailbox_id); });
    if (!stored_uids) co_return std::move(stored_uids).error();

    std::vector<std::uint32_t> fresh;
    for (std::uint32_t uid : server.uids)
        if (in_period(uid) && !stored_uids->contains(uid)) fresh.push_back(uid);
    // UIDs grow with arrival, so descending order puts the newest letters first; both the cut to
    // the limit and the order of the queue depend on it.
    std::sort(fresh.begin(), fresh.end(), std::greater<>());
    if (folder.limit > 0 && fresh.size() > folder.limit) fresh.resize(folder.limit);

    // Lives in this frame and is shared by reference; run_workers returns only after the last
    // worker, so it outlives them all.
    DownloadState state;
    state.account_id = folder.account_id;
    state.mailbox_id = mailbox_id;
    state.limit = folder.limit;
    state.total = total;
    state.progress = &progress;
    state.stop = &stop;
    // Progress starts from what needs no download in this call: a total of 1000 with 300 to fetch
    // starts at 700. Letters cut off by the limit are included in that figure.
    state.done.store(total > fresh.size() ? total - fresh.size() : 0);
    report(state.done.load(), total, 0);

    for (std::size_t start = 0; start < fresh.size(); start += kBatchLetters)
        state.queue.emplace_back(fresh.begin() + static_cast<std::ptrdiff_t>(start),
                                 fresh.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                     fresh.size(), start + kBatchLetters)));

    // Google lets one mailbox download over few connections; its history runs
    // over one, so that the user's other programs keep theirs.
    const std::size_t parallel = (folder.limit > 0 || !pool.google()) ? pool.parallel_limit() : 1;
    // No more sessions than batches: three batches use three at most. With an empty queue this is
    // 0, yet the listing session still goes to one worker, which finds nothing to do and hands it
    // back.
    const std::size_t wanted = std::min(state.queue.size(), parallel);
    std::vector<mail::ImapSession> sessions;
    sessions.push_back(std::move(session));
    while (sessions.size() < wanted) {
        auto added = co_await add_session(pool, folder.server_folder);
        // An extra connection is only a speed-up; the sessions already open work through the whole
        // queue without it.
        if (!added) {
            log::module_logger("sync")->info("дополнительное соединение не открылось: {}",
                                             added.error().text());
            break;
        }
        sessions.push_back(std::move(*added));
    }

    auto outcomes = co_await run_workers(services, state, std::move(sessions));
    std::optional<CoreError> failure;
    for (auto& outcome : outcomes) {
        // A session goes back to the pool only if its worker succeeded. Of several failures the
        // first in session order is reported.
        if (outcome->outcome) {
            pool.give_back(std::move(outcome->session));
        } else if (!failure) {
            failure = std::move(outcome->outcome).error();
        }
    }
    outcomes.clear();  // the failed sessions are closed here
    // Returning here leaves the local copies in place. Batches already stored stay as well, and
    // the next run skips them through the stored UIDs.
    if (failure) co_return std::move(*failure);

    // A local copy whose server letter arrived meanwhile has taken its UID and stays.
    auto dropped = co_await in_blocking_section(
        services.blocking, [&] { return mail::delete_local_messages(store, *local_only); });
    if (!dropped) co_return std::move(dropped).error();

    FolderSyncResult result;
    // All workers have ended, so these counters are final.
    result.fetched = state.fetched.load();
    result.stored = state.stored.load();
    result.stopped = state.stopped.load();
    co_return result;
}

}  // namespace vrk::sync
