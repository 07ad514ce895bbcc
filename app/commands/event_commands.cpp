/*
 * Serves the calendar page: reading events and their files, reminders, answers to invitations, and
 * creating, changing, cancelling and deleting events. Plain functions make one store call and run
 * on the blocking pool. Coroutines await operations of the calendar and invitations code, and
 * their bodies must not block. Most bodies only pass arguments on; delete_event alone orders
 * several steps itself, from the store to the calendar server to the page. The table turns each
 * returned value or error into the answer.
 */
#include "app/commands/event_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/calendar/calendar_refresh.hpp"
#include "app/calendar/event_deletion_push.hpp"
#include "app/calendar/personal_event.hpp"
#include "app/invitations/invitation_answer.hpp"
#include "app/invitations/meeting_edit.hpp"
#include "app/invitations/meeting_cancellation.hpp"
#include "app/invitations/meeting_invitation.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/caldav_accounts.hpp"
#include "core/calendar/event_deletion.hpp"
#include "core/calendar/event_files.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/calendar/events_query.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::commands {
namespace {

Result<std::vector<calendar::CalendarEvent>> events_for_message(shell::AppState& state,
                                                                std::int64_t message_id) {
    return calendar::events_for_message(state.store(), message_id);
}

// The accounts stay optional all the way down, so calendar_items can tell a missing key from an
// empty list.
Result<std::vector<calendar::CalendarEvent>> events_between(shell::AppState& state, std::int64_t from,
                                                            std::int64_t to,
                                                            std::optional<std::vector<std::string>> accounts) {
    return calendar::calendar_items(state.store(), from, to, accounts);
}

// Two layers of result: an error means the lookup failed, while an empty optional is a successful
// answer without an event.
Result<std::optional<calendar::CalendarEvent>> event_get(shell::AppState& state, std::string account_id,
                                                        std::string uid) {
    return calendar::find_event_by_uid(state.store(), account_id, uid);
}

// The clock is read when the job runs, not when the call arrives, so time spent waiting for the
// pool is not counted.
Status snooze_event(shell::AppState& state, std::string account_id, std::string uid, std::int64_t minutes) {
    return calendar::snooze_event(state.store(), account_id, uid, minutes, time::unix_seconds_now());
}

Status mute_event(shell::AppState& state, std::string account_id, std::string uid, std::int64_t start) {
    return calendar::mute_event(state.store(), account_id, uid, start);
}

// The app and the state are references, so this coroutine has to be awaited by a caller that keeps
// them alive. The table's run_async_call does that, holding the call until the body ends.
boost::asio::awaitable<Status> respond_event(shell::AppHandle& app, shell::AppState& state, std::string account_id,
                                             std::string uid, std::string response) {
    co_return co_await invitations::respond_event(app, state, std::move(account_id), std::move(uid),
                                                  std::move(response));
}

Result<std::vector<calendar::EventFileInfo>> event_files(shell::AppState& state, std::string account_id,
                                                        std::string uid) {
    return calendar::list_event_files(state.store(), account_id, uid);
}

// Returns the file in the type create_invite and update_invite accept, so the page can pass a file
// it has read into another invitation.
Result<mail::OutAttachment> event_file_read(shell::AppState& state, std::string account_id, std::string uid,
                                            std::string file_id) {
    return calendar::read_event_file(state.store(), account_id, uid, file_id);
}

Result<std::vector<calendar::caldav::CalDavAccount>> caldav_links(shell::AppState& state) {
    return calendar::caldav::list_caldav_accounts(state.store());
}

// The server deletion follows the store's: a server that is away or refuses
// leaves it pending for the next synchronisation, so neither fails the command.
boost::asio::awaitable<Status> delete_event(shell::AppHandle& app, shell::AppState& state, std::string account_id,
                                            std::string uid) {
    // The lambda borrows account_id and uid from this coroutine's frame, which is sound because
    // the job is awaited here. account_id must not be moved into it, as the push below still needs
    // it.
    auto removed = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return calendar::delete_event_to_trash(store, account_id, uid, time::unix_seconds_now());
    });
    // If the store refuses, the command ends here: nothing is pushed to the server and the page
    // gets the error without an event.
    if (!removed) co_return std::move(removed).error();
    (void)co_await calendar::push_pending_deletions_to_caldav(app, state, account_id);
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    // Success reports the store's deletion alone. The event is sent before this answer, after the
    // push attempt has ended.
    co_return Status{};
}

// Unlike delete_event, this leaves the whole sequence to cancel_meeting and passes its optional
// text on as it is, so an empty optional is still a success.
boost::asio::awaitable<Result<std::optional<std::string>>> cancel_event(shell::AppHandle& app,
                                                                       shell::AppState& state,
                                                                       std::string account_id, std::string uid) {
    co_return co_await invitations::cancel_meeting(app, state, std::move(account_id), std::move(uid));
}

boost::asio::awaitable<Result<std::string>> create_invite(
    shell::AppHandle& app, shell::AppState& state, std::optional<std::string> account_id, std::string title,
    std::int64_t start, std::int64_t end, std::string location, std::string description,
    std::vector<std::string> attendees, bool send, std::optional<std::string> conference,
    std::optional<std::string> conference_url, std::optional<std::string> rrule, std::optional<std::string> uid,
    std::optional<std::vector<mail::OutAttachment>> files) {
    // Built before the await: a braced temporary inside co_await is destroyed twice by this compiler.
    invitations::InvitationRequest request{std::move(account_id), std::move(title), start, end,
                                           std::move(location), std::move(description), std::move(attendees),
                                           send, std::move(conference), std::move(conference_url),
                                           std::move(rrule), std::move(uid),
                                           std::move(files).value_or(std::vector<mail::OutAttachment>{})};
    // The request is moved into the operation whole. Its missing files have already become an
    // empty list, so create_invitation does not see whether the key was sent.
    co_return co_await invitations::create_invitation(app, state, std::move(request));
}

// Differs from create_invite in that the account and the uid are required, since they name the
// meeting to change.
boost::asio::awaitable<Result<std::string>> update_invite(
    shell::AppHandle& app, shell::AppState& state, std::string account_id, std::string uid, std::string title,
    std::int64_t start, std::int64_t end, std::string location, std::string description,
    std::vector<std::string> attendees, bool send, std::optional<std::string> conference,
    std::optional<std::string> conference_url, std::optional<std::string> rrule,
    std::optional<std::vector<mail::OutAttachment>> files, std::optional<std::vector<std::string>> keep_file_ids) {
    // The values are matched to MeetingChange by position, so keep their order in step with it;
    // title, location and description are all strings, and a swap would compile. files and
    // keep_file_ids remain optional, which lets update_invitation tell a missing key from an empty
    // list.
    invitations::MeetingChange change{std::move(account_id), std::move(uid), std::move(title), start, end,
                                      std::move(location), std::move(description), std::move(attendees),
                                      send, std::move(conference), std::move(conference_url),
                                      std::move(rrule), std::move(files), std::move(keep_file_ids)};
    co_return co_await invitations::update_invitation(app, state, std::move(change));
}

boost::asio::awaitable<Result<std::string>> create_event(shell::AppHandle& app, shell::AppState& state,
                                                        std::string title, std::int64_t start, std::int64_t end,
                                                        std::string with) {
    co_return co_await calendar::create_personal_event(app, state, std::move(title), start, end, std::move(with));
}

// Returns a bare bool, so there is no error value to answer with. An exception thrown inside is
// still caught by run_async_call and answered as a fault.
boost::asio::awaitable<bool> calendar_refresh(shell::AppHandle& app, shell::AppState& state) {
    co_return co_await calendar::calendar_refresh(app, state);
}

}  // namespace

// Plain functions and coroutines register in the same way; the table looks at the return type to
// choose between a blocking job and a direct await. Keys follow the parameter order after the app
// and the state, and their spelling is what the page must send.
void register_event_commands(CommandTable& table) {
    table.async<"events_between", "from", "to", "accounts">(events_between);
    table.async<"events_for_message", "messageId">(events_for_message);
    table.async<"event_get", "accountId", "uid">(event_get);
    table.async<"respond_event", "accountId", "uid", "response">(respond_event);
    // The third key here is a number of minutes, while in mute_event below it is the event's
    // start. Both are std::int64_t, so the build cannot tell them apart.
    table.async<"snooze_event", "accountId", "uid", "minutes">(snooze_event);
    table.async<"mute_event", "accountId", "uid", "start">(mute_event);
    table.async<"event_files", "accountId", "uid">(event_files);
    table.async<"event_file_read", "accountId", "uid", "fileId">(event_file_read);
    table.async<"caldav_links">(caldav_links);
    table.async<"delete_event", "accountId", "uid">(delete_event);
    table.async<"cancel_event", "accountId", "uid">(cancel_event);
    table.async<"calendar_refresh">(calendar_refresh);
    table.async<"create_event", "title", "start", "end", "with">(create_event);
    // Here uid is optional and comes after rrule, whereas update_invite has it second and
    // required. rrule and uid share one type, so exchanging these two keys would compile and put
    // each text into the other's field.
    table.async<"create_invite", "accountId", "title", "start", "end", "location", "description", "attendees", "send",
                "conference", "conferenceUrl", "rrule", "uid", "files">(create_invite);
    // When adding a parameter, put its key at the same position here and its value at the matching
    // place in MeetingChange. The build catches a missing key, but not a misplaced one.
    table.async<"update_invite", "accountId", "uid", "title", "start", "end", "location", "description", "attendees",
                "send", "conference", "conferenceUrl", "rrule", "files", "keepFileIds">(update_invite);
}

}  // namespace vrk::commands
