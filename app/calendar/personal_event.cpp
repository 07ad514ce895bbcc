/*
 * Builds an event from a title, a time span and a line of names, files it under one mailbox and
 * sends it on. The mailbox is picked from the stored accounts, its address and name become the
 * organiser's, and the finished event is written to the store. The CalDAV upload comes after that,
 * because it takes its events from the store rather than from its caller. A failed listing, choice
 * or write ends the call before anything is uploaded or announced.
 */
#include "app/calendar/personal_event.hpp"

#include <algorithm>
#include <utility>

#include "app/calendar/event_upload.hpp"
#include "app/commands/meeting_uid.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::calendar {

// The list's order decides: a demo mailbox followed by two real ones gives the first real one, and
// two demo ones give the first. The answer is a copy, so it does not depend on the list
// afterwards.
Result<mail::AccountSummary> personal_event_mailbox(const std::vector<mail::AccountSummary>& accounts) {
    if (accounts.empty()) return CoreError::auth("нет ящика для встречи");
    auto it = std::ranges::find_if(accounts, [](const auto& a) { return a.provider != mail::MailProvider::Demo; });
    return it == accounts.end() ? accounts.front() : *it;
}

Event personal_event(const mail::AccountSummary& account, std::string title, std::int64_t start,
                     std::int64_t end, std::string_view with, std::int64_t now_ms) {
    Event e;
    e.uid = commands::meeting_uid_or_new(std::nullopt, account.email, now_ms);
    e.summary = std::move(title);
    e.start = start;
    // With a start of 1000, an end of 1000 or earlier becomes 1900, while an end of 5000 stays.
    e.end = std::max(end, start + kShortestEventSeconds);
    const std::string_view people = text::trim(with);
    // Blank input leaves the description empty instead of a label with no names.
    if (!people.empty()) e.description = "Участники: " + std::string(people);
    e.organizer = account.email;
    e.organizer_name = account.sender_name;
    e.status = "confirmed";
    e.method = "REQUEST";
    return e;
}

boost::asio::awaitable<Result<std::string>> create_personal_event(const shell::AppHandle& app,
                                                                  shell::AppState& state, std::string title,
                                                                  std::int64_t start, std::int64_t end,
                                                                  std::string with) {
    auto accounts = co_await shell::with_store(app.runtime(), state,
                                               [](store::Store& store) { return mail::list_accounts(store); });
    if (!accounts) co_return std::move(accounts).error();
    auto mailbox = personal_event_mailbox(*accounts);
    if (!mailbox) co_return std::move(mailbox).error();

    const Event event = personal_event(*mailbox, std::move(title), start, end, with, time::unix_ms_now());
    // The lambda borrows the mailbox and the event; both live in this coroutine's frame until the
    // write has been awaited.
    auto stored = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return upsert_event(store, mailbox->id, event);
    });
    if (!stored) co_return std::move(stored).error();
    // Not uploaded now means uploaded by the mailbox's next upload; the event is made either way.
    (void)co_await push_event_to_caldav(app, state, mailbox->id);
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    co_return event.uid;
}

}  // namespace vrk::calendar
