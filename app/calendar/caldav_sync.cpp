// No store lock is held across a request: each store step is a job of its own,
// and the items of one calendar are merged by one job.
#include "app/calendar/caldav_sync.hpp"

#include <utility>
#include <vector>

#include "app/calendar/event_deletion_push.hpp"
#include "app/calendar/event_upload.hpp"
#include "app/commands/caldav_access.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/event_reports.hpp"
#include "core/calendar/server_events.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

// A disabled calendar loses its events whatever their dates.
constexpr std::int64_t kAllTimeFrom = -4'611'686'018'427'387'904;  // -2^62
// The span between the two bounds is 2^63 - 1, the largest signed 64-bit value, so even their
// difference does not overflow.
constexpr std::int64_t kAllTimeTo = 4'611'686'018'427'387'903;     // 2^62 - 1

// Covers all the user's mailboxes, not only the one being synced. The addresses are in lower case,
// so whatever is compared with them must be lowered too.
Result<std::vector<UserAddress>> user_addresses(store::Store& store) {
    VRK_TRY_ASSIGN(const auto accounts, mail::list_accounts(store));
    std::vector<UserAddress> addresses;
    for (const auto& account : accounts) addresses.push_back({account.id, text::to_lower(account.email)});
    return addresses;
}

}  // namespace

// Local deletions and new events go out before anything is fetched, so that the server's answer
// already reflects them when it is merged.
boost::asio::awaitable<Result<std::uint64_t>> sync_caldav_account(const shell::AppHandle& app,
                                                                 shell::AppState& state, std::string account_id) {
    auto opened = co_await commands::caldav_access(app, state, account_id);
    if (!opened) co_return std::move(opened).error();
    if (!*opened) co_return std::uint64_t{0};
    // Refers into `opened`, which therefore has to stay alive and unmoved until the end of the
    // sync.
    const commands::CaldavLink& link = **opened;

    (void)co_await push_pending_deletions_to_caldav(app, state, account_id);
    // Unlike the deletions, a failed upload stops the run before any calendar is fetched or
    // pruned.
    auto uploaded = co_await push_event_to_caldav(app, state, account_id);
    if (!uploaded) co_return std::move(uploaded).error();

    const std::int64_t now = letters::sending_services(app).now();
    // With now = 1700000000 the window runs from 1697321600 to 1715811200. Fetch and prune must
    // share these bounds: a prune reaching further would remove events the server was never asked
    // about.
    const std::int64_t from = now - kSyncBackSeconds;
    const std::int64_t to = now + kSyncAheadSeconds;
    auto users = co_await shell::with_store(app.runtime(), state, user_addresses);
    if (!users) co_return std::move(users).error();

    std::uint64_t total = 0;
    bool any_enabled = false;
    for (const auto& calendar : link.account.calendars) {
        if (!calendar.enabled) continue;
        any_enabled = true;
        // A failed fetch must leave before the prune below, which would otherwise take the missing
        // answer for an empty calendar.
        auto items = co_await caldav::caldav_fetch_window(link.client, calendar.href, from, to);
        if (!items) co_return std::move(items).error();
        // The return type is spelled out because the job returns errors through the macros and a
        // plain count at its end.
        auto written = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) -> Result<std::uint64_t> {
            std::uint64_t count = 0;
            std::vector<std::string> hrefs;
            for (const auto& item : *items) {
                VRK_TRY_ASSIGN(const auto stored, upsert_server_event(store, account_id, calendar.href, item, *users));
                count += stored;
                // Added even when the upsert wrote nothing; without it an event still on the
                // server would look gone to the prune.
                hrefs.push_back(item.href);
            }
            // `hrefs` is the list of what to keep, so this runs only after every item has been
            // merged. An empty answer from the server clears the calendar's window.
            VRK_TRY(prune_calendar_range(store, account_id, calendar.href, from, to, hrefs));
            return count;
        });
        if (!written) co_return std::move(written).error();
        total += *written;
    }

    // The merge may have found on the server events the user deleted here.
    (void)co_await push_pending_deletions_to_caldav(app, state, account_id);
    // With no calendar enabled nothing was fetched, so an event's absence would say nothing about
    // it and no orphans are marked.
    if (any_enabled)
        (void)co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return mark_orphan_events(store, account_id, from, to, now);
        });
    for (const auto& calendar : link.account.calendars) {
        if (calendar.enabled) continue;
        auto cleared = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            // The empty list keeps nothing. The sync window would not do here, as it would leave
            // events older than 31 days or more than 183 days ahead.
            return prune_calendar_range(store, account_id, calendar.href, kAllTimeFrom, kAllTimeTo, {});
        });
        if (!cleared) co_return std::move(cleared).error();
    }
    // Reached only when every earlier step that can end the run has succeeded. The clock is read
    // again, so the recorded time is the end of the sync, not its start.
    auto recorded = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return caldav::set_caldav_status(store, account_id, "", true, letters::sending_services(app).now());
    });
    if (!recorded) co_return std::move(recorded).error();
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    co_return total;
}

boost::asio::awaitable<Result<std::uint64_t>> caldav_sync_all(const shell::AppHandle& app, shell::AppState& state) {
    auto links = co_await shell::with_store(app.runtime(), state,
                                            [](store::Store& store) { return caldav::list_caldav_accounts(store); });
    if (!links) co_return std::move(links).error();
    std::uint64_t total = 0;
    for (const auto& link : *links) {
        // Links that are switched off are passed over without touching their status.
        if (!link.enabled) continue;
        auto synced = co_await sync_caldav_account(app, state, link.account_id);
        if (synced) {
            total += *synced;
            continue;
        }
        const std::string failure = synced.error().text();
        // Whether a failure is passing is judged from its text alone. A passing one is wrapped in
        // a promise to retry, with the original text in brackets; the others are shown as they
        // are.
        const std::string status = caldav::caldav_error_is_transient(failure)
                                       ? "временно нет связи с календарём — повторю автоматически (" + failure + ")"
                                       : failure;
        // The status only tells the user; failing to write it changes nothing else.
        (void)co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return caldav::set_caldav_status(store, link.account_id, status, false,
                                             letters::sending_services(app).now());
        });
    }
    // Counts only links that synced to the end; events merged before a link failed are stored but
    // not included.
    co_return total;
}

}  // namespace vrk::calendar
