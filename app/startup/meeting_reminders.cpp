/*
 * Turns the store's due meetings into notices in one pass: the query runs as a blocking job, then
 * each reminder is worded, shown and sent to the page in the order the store gave.
 */
#include "app/startup/meeting_reminders.hpp"

#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"

namespace vrk::startup {

// With mins 5 the title is "Через 5 мин: встреча"; 1, 0 or a negative count gives "Встреча
// начинается".
std::pair<std::string, std::string> meeting_notice(const calendar::EventReminder& reminder) {
    // A minute or less ahead (or a snoozed meeting already running), the count says nothing useful.
    std::string title = reminder.mins >= 2 ? "Через " + std::to_string(reminder.mins) + " мин: встреча"
                                           : std::string("Встреча начинается");
    std::string body = reminder.summary;
    // A link wins over a place: with both set, the body says only "онлайн" and leaves the location
    // out.
    if (!reminder.url.empty())
        body += " · онлайн";
    else if (!reminder.location.empty())
        body += " · " + reminder.location;
    return {std::move(title), std::move(body)};
}

boost::asio::awaitable<Status> remind_due_meetings(const shell::AppHandle& app, shell::AppState& state,
                                                   std::int64_t now) {
    // The job borrows `state` and `now` by reference, so it has to be awaited here.
    auto due = co_await shell::run_blocking(
        app.runtime(), [&] { return calendar::due_event_reminders(state.store(), now); });
    if (!due) co_return std::move(due).error();
    for (const auto& reminder : *due) {
        const auto [title, body] = meeting_notice(reminder);
        (void)app.shell().notify(title, body);
        (void)events::emit_record_event(app.events(), events::names::kMeetingReminder, reminder);
    }
    co_return Status{};
}

}  // namespace vrk::startup
