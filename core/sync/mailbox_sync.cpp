/*
 * Races one mailbox run against a deadline. The run finds the account and its credentials, lists
 * the folders over a session pool and passes each one to sync_period, possibly twice. An inbox
 * failure ends the run, while another folder's failure is logged and passed over. The
 * unfinished-run mark is set before the passes and cleared after the derived data are rebuilt, so
 * an error in between leaves the rebuild to the next run. Shared boxes follow once the account
 * itself is reported as done.
 */
#include "core/sync/mailbox_sync.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <optional>
#include <vector>

#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/contacts/contacts_rebuild.hpp"
#include "core/mail/imap/folder_name.hpp"
#include "core/mail/imap/folders.hpp"
#include "core/mail/shared/shared_boxes.hpp"
#include "core/mail/letters/thread_keys.hpp"
#include "core/requisites/requisite_alerts.hpp"
#include "core/sync/account_servers.hpp"
#include "core/sync/blocking_section.hpp"
#include "core/sync/period_sync.hpp"
#include "core/sync/session_pool.hpp"
#include "core/sync/shared_box_sync.hpp"
#include "core/sync/unfinished_runs.hpp"

namespace vrk::sync {
namespace {

namespace asio = boost::asio;

// Counted in the services' run_second, so it equals 20 minutes only when that unit is one real
// second; the text of the time-out error is fixed.
constexpr std::uint64_t kRunSeconds = 1200;
constexpr std::uint32_t kGmailPeriodDays = 365;

// A limit of 0 means no limit, and run_mailbox also uses it to tell the history pass from the fast
// one.
struct Pass {
    std::size_t limit;
    const char* name;
};
// The order matters: the second pass is reached only when a folder filled the first one's limit.
constexpr Pass kPasses[] = {{300, "быстрый проход"}, {0, "история"}};

std::shared_ptr<spdlog::logger> sync_log() {
    return log::module_logger("sync");
}

asio::awaitable<Result<mail::AccountSummary>> find_account(const SyncServices& services,
                                                           const std::string& account_id) {
    // The job may capture by reference because this coroutine stays suspended until the job has
    // ended, even when cancelled.
    co_return co_await in_blocking_section(services.blocking,
                                           [&] { return mail::find_account(services.store, account_id); });
}

// Thread keys, contacts and invitations, after the fast pass and again at the end.
asio::awaitable<Status> rebuild_letters_data(const SyncServices& services,
                                             const MailboxRunHooks& hooks) {
    auto settled =
        co_await in_blocking_section(services.blocking, [&] { return mail::settle_thread_keys(services.store); });
    // The first failed step ends the rebuild and the later ones are not tried. run_mailbox then
    // returns before finish_letters_run, so the next run rebuilds again.
    if (!settled) co_return std::move(settled).error();
    auto contacts = co_await in_blocking_section(
        services.blocking, [&] { return mail::rebuild_contacts(services.store); });
    if (!contacts) co_return std::move(contacts).error();
    if (hooks.import_invitations) {
        auto imported = co_await in_blocking_section(
            services.blocking, [&] { return hooks.import_invitations(services.store); });
        if (!imported) co_return std::move(imported).error();
    }
    co_return Status{};
}

asio::awaitable<Result<FolderSyncResult>> run_mailbox(const SyncServices& services,
                                                      events::EventSink& events,
                                                      const std::string& account_id,
                                                      const MailboxRunHooks& hooks) {
    auto found = co_await find_account(services, account_id);
    if (!found) co_return std::move(found).error();
    const mail::AccountSummary account = std::move(*found);
    // A demo account ends here with an empty result, before any credentials, connection or
    // progress event.
    if (account.provider == mail::MailProvider::Demo) co_return FolderSyncResult{};

    auto auth = co_await hooks.fresh_credentials(account);
    if (!auth) co_return std::move(auth).error();
    const events::SyncProgressSink progress =
        events::sync_progress_reporter(events, hooks.reporter);
    const events::SyncStopCheck& stop = hooks.stop;
    // Left empty, it means no date restriction. Gmail gets the 365 days unless the hook exists and
    // answers true; a missing hook counts as "no".
    std::optional<std::uint32_t> period;
    if (account.provider == mail::MailProvider::Gmail &&
        !(hooks.history_all_enabled && hooks.history_all_enabled(account.id)))
        period = kGmailPeriodDays;

    progress({account.id, events::SyncPhase::Connecting, 0, 0, 0});
    auto servers = account_servers_or_error(account.provider, account.email);
    if (!servers) co_return std::move(servers).error();
    SessionPool pool(servers->imap_host, servers->imap_port, account.email, *auth, services.pace);
    auto first = co_await take_pooled_session(pool);
    if (!first) co_return std::move(first).error();
    auto listed = co_await mail::folder_roles(first->session, std::nullopt);
    // Handed back before the passes, because sync_period takes its sessions from the pool itself.
    pool.give_back(std::move(first->session));
    std::vector<mail::FolderEntry> folders;
    // If the roles can't be listed, the run goes on with the inbox alone instead of failing.
    if (listed)
        folders = std::move(*listed);
    else
        folders = {{"INBOX", "inbox"}};

    // A run killed after storing letters and before the rebuilds at its end
    // left its mark: this run rebuilds even if it stores nothing.
    auto unfinished = co_await in_blocking_section(
        services.blocking, [&] { return begin_letters_run(services.store, account.id); });
    if (!unfinished) co_return std::move(unfinished).error();

    FolderSyncResult answer;
    // The inbox's latest fetched count, shown as both done and total while other folders store. If
    // the inbox fetched 12 letters and another folder then stores 5, the event carries 12, 12 and
    // 5. Until the inbox has been synchronised it is 0.
    std::uint64_t inbox_count = 0;
    for (const Pass& pass : kPasses) {
        bool limit_reached = false;
        bool gave_way = false;
        for (const auto& f : folders) {
            // The front end keeps showing the inbox's figures while the special
            // folders are synchronised, and still learns of every letter stored.
            const events::SyncProgressSink folder_progress =
                [&, inbox = f.role == "inbox"](const events::SyncProgress& r) {
                    if (inbox)
                        progress(r);
                    else if (r.stored_now != 0)
                        progress({r.account_id, events::SyncPhase::Fetching, inbox_count,
                                  inbox_count, r.stored_now});
                };
            const auto started = std::chrono::steady_clock::now();
            // For the account's own folders the server name serves as the store key as well, hence
            // f.name twice.
            const FolderToSync folder{period, account.id, f.name, f.name, f.role, pass.limit};
            auto result = co_await sync_period(services, folder, pool, folder_progress, stop);
            if (!result) {
                // Without the inbox the run counts as failed. Letters stored so far stay, and the
                // mark stays set because finish_letters_run is not reached.
                if (f.role == "inbox") co_return std::move(result).error();
                sync_log()->warn("папка {} ({}): {}", f.name, f.role, result.error().text());
                // The note is added in the unlimited pass only, so a folder that fails in both
                // passes is mentioned once.
                if (pass.limit == 0)
                    answer.notes.push_back("папка «" + mail::imap_utf7_decode(f.name) +
                                           "»: " + result.error().text());
                continue;
            }
            if (result->fetched != 0) {
                const std::chrono::duration<double> took =
                    std::chrono::steady_clock::now() - started;
                sync_log()->info("почта {}: «{}» — {} писем за {:.1f} с ({})", account.email,
                                 f.name, result->fetched, took.count(), pass.name);
            }
            if (f.role == "inbox") inbox_count = result->fetched;
            // Reaching the limit is taken as a sign that more may be waiting. Exactly 300 fetched
            // letters also start the history pass, which may then find nothing new; 299 do not.
            if (pass.limit > 0 && result->fetched >= pass.limit) limit_reached = true;
            answer.fetched += result->fetched;
            answer.stored += result->stored;
            // Tested after the counts are added, so that letters stored before giving way still
            // trigger the rebuilds below.
            if (result->stopped) {
                sync_log()->info("почта {}: история «{}» уступила новым письмам", account.email,
                                 f.name);
                answer.stopped = true;
                // Needed because the break leaves only the folder loop; the flag ends the pass
                // loop too. The rebuilds and the shared boxes still follow.
                gave_way = true;
                break;
            }
        }
        if (gave_way) break;
        // Done before a possible history pass, so that threads and contacts of the newest letters
        // need not wait for the long download.
        if (pass.limit > 0 && answer.stored != 0) {
            if (auto rebuilt = co_await rebuild_letters_data(services, hooks); !rebuilt)
                co_return std::move(rebuilt).error();
        }
        if (!limit_reached) break;
    }

    // The pool has no further use: the rebuilds are store work, and the shared boxes are given the
    // credentials instead of the pool.
    co_await logout_pooled_sessions(pool);
    progress({account.id, events::SyncPhase::Analyzing, 0, 0, 0});
    // With nothing stored and no mark left by an earlier run, the derived data are still current
    // and the rebuild is skipped.
    if (answer.stored != 0 || *unfinished) {
        auto alerts = co_await in_blocking_section(services.blocking, [&] {
            return requisites::rebuild_requisite_alerts(services.store, services.now());
        });
        if (!alerts) co_return std::move(alerts).error();
        answer.alerts_raised = static_cast<std::uint64_t>(*alerts);
        if (auto rebuilt = co_await rebuild_letters_data(services, hooks); !rebuilt)
            co_return std::move(rebuilt).error();
    }
    // Must follow the rebuilds: if the mark were cleared earlier, a run killed in between would
    // leave stale derived data that no later run knows about.
    auto finished = co_await in_blocking_section(
        services.blocking, [&] { return finish_letters_run(services.store, account.id); });
    if (!finished) co_return std::move(finished).error();
    progress({account.id, events::SyncPhase::Done, 0, 0, 0});

    auto boxes = co_await in_blocking_section(
        services.blocking, [&] { return mail::shared_boxes(services.store, account.id); });
    // A failed lookup skips the boxes without failing the run, since the account's own mail is
    // already finished.
    if (boxes) {
        for (const auto& box : *boxes) {
            // Named, not a braced temporary: g++ 12 destroys such a temporary
            // twice when it lives across a co_await.
            const SharedBoxToSync shared{account.id, account.email, box.address, box.remote};
            auto result = co_await sync_folder(services, shared, *auth, account.provider);
            // One failing box leaves a note and the loop goes on with the next.
            if (!result) {
                answer.notes.push_back("общий ящик " + box.address + ": " + result.error().text());
                continue;
            }
            // Box letters are announced by this event and do not enter answer.stored, which counts
            // the own folders.
            if (result->stored != 0) {
                // The box's letters may have joined conversations of the account.
                auto settled = co_await in_blocking_section(
                    services.blocking, [&] { return mail::settle_thread_keys(services.store); });
                if (!settled) sync_log()->warn("общий ящик {}: {}", box.address, settled.error().text());
                (void)events::emit_i64_event(events, events::names::kMailUpdated, result->stored);
            }
            answer.fetched += result->fetched;
        }
        auto again = co_await in_blocking_section(
            services.blocking, [&] { return mail::shared_boxes(services.store, account.id); });
        if (again && !again->empty()) (void)events::emit_mail_updated(events, 0);
    }
    co_return answer;
}

}  // namespace

// `account_id` is taken by value, so this coroutine keeps it alive for run_mailbox, which holds a
// reference. The services, events and hooks are references here too and must outlive the whole
// run.
asio::awaitable<Result<FolderSyncResult>> sync_mailbox(const SyncServices& services,
                                                       events::EventSink& events,
                                                       std::string account_id,
                                                       const MailboxRunHooks& hooks) {
    using namespace asio::experimental::awaitable_operators;
    // Abandoning the run cancels its network waits at once; a store call under
    // way is let finish, so every batch is stored whole or not at all.
    asio::steady_timer deadline(
        co_await asio::this_coro::executor,
        services.run_second * static_cast<mail::DeadlineSecond::rep>(kRunSeconds));
    // Whichever side finishes first cancels the other, and the operator waits for both to end, so
    // nothing still uses this frame afterwards. as_tuple makes the cancelled timer return its
    // error code instead of throwing.
    auto first = co_await (run_mailbox(services, events, account_id, hooks) ||
                           deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    // Index 0 is the run's own answer, be it a result or an error; index 1 means the deadline came
    // first.
    if (first.index() == 0) co_return std::move(std::get<0>(first));
    co_return CoreError::imap("синхронизация не закончилась за 20 минут — timeout, повторю");
}

}  // namespace vrk::sync
