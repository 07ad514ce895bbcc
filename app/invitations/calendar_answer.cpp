// No lock is held across a request: a calendar sync may run meanwhile, and the
// conditional upload is the only guard against overwriting its changes.
#include "app/invitations/calendar_answer.hpp"

#include <exception>
#include <utility>

#include "app/accounts/account_lookup.hpp"
#include "app/commands/caldav_access.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/ics/calendar_copy.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/text/ascii_case.hpp"

namespace vrk::invitations {
namespace {

namespace asio = boost::asio;
namespace caldav = calendar::caldav;

// Every mailbox's address in lower case: the attendee lines that are the user's.
Result<std::vector<std::string>> own_addresses(store::Store& store) {
    // A failed account list ends the function here, so the caller gets the store's error instead
    // of an empty address list.
    VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(store));
    std::vector<std::string> addresses;
    for (const auto& account : accounts) addresses.push_back(text::ascii_lower(account.email));
    return addresses;
}

// The server holds the event: its own text gets the answer, written back only
// over the version just read.
asio::awaitable<Status> answer_server_copy(const shell::AppHandle& app, shell::AppState& state,
                                           const commands::CaldavLink& link, const std::string& account_id,
                                           const std::string& uid, const std::string& answer,
                                           const caldav::EventServerRef& ref) {
    // Addresses of all mailboxes are gathered, not just the one answering: the invitation may name
    // the user under another connected address, and that attendee line has to be recognised too.
    auto own = co_await shell::with_store(app.runtime(), state, own_addresses);
    if (!own) co_return std::move(own).error();
    auto fetched = co_await caldav::caldav_get_event(link.client, ref.href);
    if (!fetched) co_return std::move(fetched).error();
    const std::string text = calendar::set_partstat(fetched->text, *own, answer);
    // The etag from the read goes back with the upload. If the event changed on the server in
    // between, the upload is refused and the function leaves with that error before the stored
    // reference is touched.
    auto etag = co_await caldav::caldav_put_event(link.client, ref.href, text, fetched->etag);
    if (!etag) co_return std::move(etag).error();
    // The upload gives the resource a new etag. It replaces the stored one while href and calendar
    // stay as they were; with the old etag left in the store, the next conditional upload would
    // name a version that no longer exists.
    co_return co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return caldav::set_event_server_ref(store, account_id, uid, {ref.href, *etag, ref.calendar});
    });
}

// The server does not hold the event: a meeting the user goes to (or may) is
// placed in the default calendar with the answer.
asio::awaitable<Status> place_new_copy(const shell::AppHandle& app, shell::AppState& state,
                                       const commands::CaldavLink& link, const std::string& account_id,
                                       const std::string& uid, const std::string& answer) {
    // An empty Status is success, so record_answer_in_calendar does not turn this case, or the two
    // quiet returns below, into a failure on the CalDAV link.
    if (answer == "declined") co_return Status{};
    const caldav::CalDavCalendar* target = caldav::default_calendar(link.account);
    if (!target) co_return Status{};
    auto found = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return calendar::find_event_by_uid(store, account_id, uid);
    });
    if (!found) co_return std::move(found).error();
    if (!*found) co_return Status{};
    // A reference into `found`, which lives in the coroutine frame until the end. Moving from
    // `found` or reusing it before the last store step would break the uid and the text built
    // below.
    const calendar::Event& event = (*found)->event;
    auto account = co_await accounts::find_account(app, state, account_id);
    if (!account) co_return std::move(account).error();
    const std::string text = calendar::calendar_copy_ics(event, account->email, account->sender_name, answer,
                                                         letters::sending_services(app).now());
    const std::string href = caldav::caldav_event_href(target->href, event.uid);
    // Nothing was read from the server, so there is no etag to pass, unlike in answer_server_copy.
    auto etag = co_await caldav::caldav_put_event(link.client, href, text, {});
    if (!etag) co_return std::move(etag).error();
    // Stored only once the upload has succeeded. The next answer to this event then finds the
    // reference and goes through answer_server_copy instead of placing a second copy.
    co_return co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return caldav::set_event_server_ref(store, account_id, event.uid, {href, *etag, target->href});
    });
}

}  // namespace

// The route is chosen by the reference in the local store, without asking the server: a stored
// reference leads to the read-and-replace path, none to placing a new copy.
asio::awaitable<Status> write_rsvp_to_caldav(const shell::AppHandle& app, shell::AppState& state,
                                             std::string account_id, std::string uid, std::string answer) {
    auto link = co_await commands::caldav_access(app, state, account_id);
    if (!link) co_return std::move(link).error();
    // Two levels are checked: a failed look-up is an error, while a successful look-up with an
    // empty value means there is no usable link and nothing to do.
    if (!*link) co_return Status{};
    auto ref = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return caldav::event_server_ref(store, account_id, uid);
    });
    if (!ref) co_return std::move(ref).error();
    if (*ref) co_return co_await answer_server_copy(app, state, **link, account_id, uid, answer, **ref);
    co_return co_await place_new_copy(app, state, **link, account_id, uid, answer);
}

// The handle and the strings are taken by value because the coroutine runs detached and outlives
// the command that started it. `state` is a reference, so it has to outlive the coroutine.
asio::awaitable<void> record_answer_in_calendar(shell::AppHandle app, shell::AppState& state,
                                                std::string account_id, std::string uid, std::string answer) {
    try {
        auto written = co_await write_rsvp_to_caldav(app, state, account_id, uid, answer);
        if (written) co_return;
        const std::string status = "ответ не записан в календарь: " + written.error().text();
        (void)co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            // The result of this store call is dropped: the step runs in the background and has no
            // caller left to report to.
            return caldav::set_caldav_status(store, account_id, status, false, 0);
        });
    } catch (...) {
        // asio::detached discards an exception that leaves the coroutine, so without this catch it
        // would vanish without a trace.
        shell::record_fault(std::current_exception(), "ответ в календаре");
    }
}

}  // namespace vrk::invitations
