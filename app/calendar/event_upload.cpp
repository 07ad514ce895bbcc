// The uploads run one after another and each is recorded before the next is
// sent; no store lock is held across a request, so the sync may run meanwhile.
#include "app/calendar/event_upload.hpp"

#include <utility>
#include <vector>

#include "app/accounts/account_lookup.hpp"
#include "app/commands/caldav_access.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/calendar/ics/calendar_copy.hpp"
#include "core/log/module_log.hpp"

namespace vrk::calendar {

boost::asio::awaitable<Status> push_event_to_caldav(const shell::AppHandle& app, shell::AppState& state,
                                                    std::string account_id) {
    auto link = co_await commands::caldav_access(app, state, account_id);
    if (!link) co_return std::move(link).error();
    if (!*link) co_return Status{};
    const caldav::CalDavCalendar* target = caldav::default_calendar((*link)->account);
    if (!target) co_return Status{};

    const std::int64_t now = letters::sending_services(app).now();
    auto pending = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return visible_events(store, account_id, now - kUploadBackSeconds, now + kUploadAheadSeconds);
    });
    if (!pending) co_return std::move(pending).error();
    // Asked even with nothing to send: an id that is no mailbox is the caller's fault.
    auto account = co_await accounts::find_account(app, state, account_id);
    if (!account) co_return std::move(account).error();

    for (const LocalEvent& local : *pending) {
        // A meeting the user declined stays off the calendar the others see.
        if (local.response == "declined") continue;
        const Event& event = local.event;
        const std::string text =
            calendar_copy_ics(event, account->email, account->sender_name, local.response, now);
        const std::string href = caldav::caldav_event_href(target->href, event.uid);
        auto etag = co_await caldav::caldav_put_event((*link)->client, href, text, {});
        if (!etag) {
            log::module_logger("calendar")
                ->warn("календарь: встреча {} не записана в календарь {}: {}", event.uid, account->email,
                       etag.error().text());
            continue;
        }
        auto stored = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return caldav::set_event_server_ref(store, account_id, event.uid, {href, *etag, target->href});
        });
        if (!stored) co_return std::move(stored).error();
    }
    co_return Status{};
}

boost::asio::awaitable<void> push_events_of_every_link(const shell::AppHandle& app, shell::AppState& state) {
    auto links = co_await shell::with_store(app.runtime(), state,
                                            [](store::Store& store) { return caldav::list_caldav_accounts(store); });
    if (!links) co_return;
    for (const auto& link : *links) (void)co_await push_event_to_caldav(app, state, link.account_id);
}

}  // namespace vrk::calendar
