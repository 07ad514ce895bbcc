// Every store step is a blocking job of its own and no lock is held across an
// await, so the change is not atomic: a row changed by another call in between
// is overwritten, and two changes at once each raise the sequence they read.
#include "app/invitations/meeting_edit.hpp"

#include <algorithm>
#include <utility>

#include "app/calendar/event_upload.hpp"
#include "app/commands/caldav_access.hpp"
#include "app/commands/staged_uploads.hpp"
#include "app/invitations/meeting_edit_letters.hpp"
#include "app/invitations/meeting_files.hpp"
#include "app/invitations/meeting_invitation.hpp"
#include "app/invitations/organiser_rule.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/event_resources.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event_files.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/calendar/events_query.hpp"
#include "core/calendar/ics/calendar_copy.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/persons/user_identity.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::invitations {
namespace asio = boost::asio;
namespace {

// Whether the files change and whether the set that stays fits a meeting.
Result<bool> check_kept_files(const std::vector<calendar::EventFileInfo>& present,
                              const std::vector<std::string>& keep,
                              const std::vector<calendar::NewEventFile>& added) {
    // A change is any added file or any present file missing from `keep`. With a and b present,
    // `keep` holding a and nothing added, the answer is true and only a's size is counted.
    bool changed = !added.empty();
    for (const auto& file : present)
        if (std::ranges::find(keep, file.file_id) == keep.end()) changed = true;
    std::int64_t total = 0;
    for (const auto& id : keep) {
        const auto file = std::ranges::find(present, id, &calendar::EventFileInfo::file_id);
        // An id to keep that is no longer stored means the caller worked from an outdated list, so
        // the edit is refused instead of the id being silently dropped.
        if (file == present.end()) return CoreError::other("список файлов встречи устарел — откройте её снова");
        total += file->size;
    }
    for (const auto& file : added) total += static_cast<std::int64_t>(file.bytes.size());
    // Kept and added files share one limit, and reaching it exactly is allowed: by the message's
    // numbers, 7 kept and 3 added pass, and one more is refused. An id listed twice in `keep`
    // counts twice, in number and in size.
    if (keep.size() + added.size() > kMeetingFilesAtMost || total > kMeetingBytesAtMost)
        return CoreError::other("во встрече допускается до 10 файлов суммарным размером до 20 МБ");
    return changed;
}

// The new copy over the server's, or the mailbox's pending upload when the
// server has none yet. Answers whether the server now holds the changed meeting.
asio::awaitable<Result<bool>> place_on_server(const shell::AppHandle& app, shell::AppState& state,
                                              const std::string& account_id, const calendar::Event& edited,
                                              const mail::AccountSummary& sender) {
    auto link = co_await commands::caldav_access(app, state, account_id);
    if (!link) co_return std::move(link).error();
    // A mailbox without a usable link is no error: the edit goes on, and the letters are told that
    // the server does not hold the change.
    if (!*link) co_return false;
    // Asked for up to two times: before the pending upload and again after it, since that upload
    // may have created the reference.
    const auto server_ref = [&] {
        return shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return calendar::caldav::event_server_ref(store, account_id, edited.uid);
        });
    };
    auto ref = co_await server_ref();
    if (!ref) co_return std::move(ref).error();
    if (!*ref) {
        (void)co_await calendar::push_event_to_caldav(app, state, account_id);
        // The push result above is dropped; whether a reference exists now is what decides. A
        // failed second look-up counts as "not on the server" and does not fail the edit.
        auto again = co_await server_ref();
        co_return again && again->has_value();
    }
    const std::int64_t now = letters::sending_services(app).now();
    // The copy is written from the sender's side with the answer "accepted", since the mailbox it
    // speaks for is the one holding the meeting.
    const std::string text = calendar::calendar_copy_ics(edited, sender.email, sender.sender_name, "accepted", now);
    // Sent with the stored etag, so a copy changed on the server since the last sync is not
    // overwritten.
    auto etag = co_await calendar::caldav::caldav_put_event((*link)->client, (*ref)->href, text, (*ref)->etag);
    // A refused upload is logged and answered as false, not as an error. The local change is
    // already stored at this point, and the letters can still go out with `uploaded` false.
    if (!etag) {
        log::module_logger("calendar")
            ->warn("календарь: встреча {} не обновлена в календаре провайдера: {}", edited.uid, etag.error().text());
        co_return false;
    }
    // Same place, new etag: the next conditional upload has to name the version just written.
    calendar::caldav::EventServerRef placed{(*ref)->href, *etag, (*ref)->calendar};
    auto stored = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return calendar::caldav::set_event_server_ref(store, account_id, edited.uid, placed);
    });
    if (!stored) co_return std::move(stored).error();
    co_return true;
}

}  // namespace

// Starts from the stored event, so whatever the change does not set, such as the uid and the
// organiser, stays as it was.
calendar::Event changed_meeting(const calendar::Event& stored, const MeetingChange& change,
                                std::vector<std::string> attendees) {
    calendar::Event e = stored;
    e.summary = change.title;
    e.start = change.start;
    e.end = change.end;
    set_meeting_place(e, change.location, change.description, change.conference_url.value_or(""));
    // Replies survive only for people still invited: with replies from a and c and new attendees a
    // and b, c's reply is dropped. This must run before `attendees` is moved into the event below,
    // as the comparison reads it.
    std::erase_if(e.replies, [&](const auto& reply) {
        return std::ranges::none_of(
            attendees, [&](const std::string& a) { return text::equal_ignoring_ascii_case(a, reply.first); });
    });
    e.attendees = std::move(attendees);
    // An absent value keeps the stored link, while a present but empty one clears it.
    if (change.conference) e.conference = *change.conference;
    // The same distinction for the recurrence rule, after trimming: absent keeps the rule, and a
    // value of blanks alone removes it.
    if (change.rrule) e.rrule = std::string(text::trim(*change.rrule));
    // In iCalendar a higher SEQUENCE marks the newer revision, so a stored 2 goes out as 3.
    // Without the step, the attendees' calendars could treat the update as the one they already
    // have.
    e.sequence = stored.sequence + 1;
    e.status = "confirmed";
    e.method = "REQUEST";
    return e;
}

// Input and permissions are checked first, then the store is written, then the calendar server,
// then the letters. A failure in a later stage is returned, but the earlier stages are not undone.
asio::awaitable<Result<std::string>> update_invitation(const shell::AppHandle& app, shell::AppState& state,
                                                       MeetingChange change) {
    // Decoded before anything is read or written, so an unreadable file ends the edit with the
    // meeting unchanged.
    std::vector<calendar::NewEventFile> added;
    if (change.files) {
        auto decoded = co_await shell::run_blocking(app.runtime(), [&] {
            return decode_event_files(*change.files, app.managed().find<commands::StagedUploads>());
        });
        if (!decoded) co_return std::move(decoded).error();
        added = std::move(*decoded);
    }
    // Either field alone counts as a statement about the files. New files without a keep list
    // leave `keep` empty, so none of the present files is kept; with both fields absent, the files
    // are not touched.
    const bool files_given = change.files || change.keep_file_ids;
    const std::vector<std::string> keep = change.keep_file_ids.value_or(std::vector<std::string>{});

    auto found = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return calendar::find_event_by_uid(store, change.account_id, change.uid);
    });
    if (!found) co_return std::move(found).error();
    if (!*found) co_return CoreError::not_found("встреча");
    // The account of the row actually found. The files, the main update and the upload all go by
    // it, not by the id in the request.
    const std::string row_account = (*found)->account_id;
    const calendar::Event stored = std::move((*found)->event);

    auto identity = co_await shell::with_store(app.runtime(), state,
                                               [](store::Store& store) { return persons::user_identity(store); });
    if (!identity) co_return std::move(identity).error();
    auto accounts = co_await shell::with_store(app.runtime(), state,
                                               [](store::Store& store) { return mail::list_accounts(store); });
    if (!accounts) co_return std::move(accounts).error();
    const std::string organizer = text::to_lower(stored.organizer);
    // A meeting without an organiser passes this check and may be changed from any mailbox.
    if (!organizer.empty() && !user_organises(organizer, *identity, *accounts))
        co_return CoreError::chat("изменить встречу может только организатор");

    // Null in two cases: no organiser is named, or the organiser's address has no connected
    // mailbox. Both fall back to the mailbox given in the request. The pointer leads into
    // `accounts`, which therefore must not be changed or moved from before the last use of
    // `sender`.
    const mail::AccountSummary* sender = organizer.empty() ? nullptr : organiser_mailbox(*accounts, organizer);
    if (!sender) {
        const auto given = std::ranges::find(*accounts, change.account_id, &mail::AccountSummary::id);
        if (given == accounts->end()) co_return CoreError::auth("нет ящика организатора");
        sender = &*given;
    }
    std::vector<std::string> attendees = invited_addresses(change.attendees, sender->email);

    bool files_changed = false;
    // Checked before the event row is written, so that an outdated list or too many files cannot
    // leave a half-applied edit.
    if (files_given) {
        auto present = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return calendar::list_event_files(store, row_account, change.uid);
        });
        if (!present) co_return std::move(present).error();
        auto checked = check_kept_files(*present, keep, added);
        if (!checked) co_return std::move(checked).error();
        files_changed = *checked;
    }

    MeetingChangeLetters letters;
    // `attendees` is moved away here; from now on the new list is read from letters.edited.
    letters.edited = changed_meeting(stored, change, std::move(attendees));
    // Compares the old list with the new one, so it needs letters.edited to be filled already.
    letters.removed = removed_attendees(stored.attendees, letters.edited.attendees, sender->email);
    std::vector<std::string> other_mailboxes;
    for (const auto& mailbox : own_invited_mailboxes(*accounts, sender->id, letters.edited.attendees))
        other_mailboxes.push_back(mailbox.id);

    // One store job covers the main row and the copies in the user's other invited mailboxes. A
    // mailbox invited earlier has its copy updated, and one that has none yet gets the event
    // inserted.
    auto written = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) -> Status {
        const calendar::Event& edited = letters.edited;
        VRK_TRY(calendar::confirm_event_update(store, row_account, edited));
        for (const auto& other : other_mailboxes) {
            VRK_TRY_ASSIGN(auto copy, calendar::find_event_by_uid(store, other, edited.uid));
            if (copy) VRK_TRY(calendar::confirm_event_update(store, other, edited));
            else VRK_TRY(calendar::insert_event_if_new(store, other, edited));
        }
        return Status{};
    });
    if (!written) co_return std::move(written).error();
    // A separate job after the event rows. It is skipped when the request says nothing about
    // files, which leaves the stored set alone.
    if (files_given) {
        auto filed = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return calendar::set_event_files(store, row_account, change.uid, keep, added, time::unix_seconds_now());
        });
        if (!filed) co_return std::move(filed).error();
    }

    // Comes before the letters because they are told whether the server already holds the change.
    // False does not stop the edit; only an error does.
    auto uploaded = co_await place_on_server(app, state, row_account, letters.edited, *sender);
    if (!uploaded) co_return std::move(uploaded).error();

    // The store and the server are up to date by now, so without `send`, or for a demo mailbox,
    // only the letters are left out.
    if (change.send && sender->provider != mail::MailProvider::Demo) {
        letters.stored = stored;
        letters.sender = *sender;
        letters.account_id = row_account;
        // The list from before the edit, kept next to the new one so that the letters can tell who
        // was already invited.
        letters.before = stored.attendees;
        letters.files_changed = files_changed;
        letters.uploaded = *uploaded;
        letters.title = change.title;
        letters.start = change.start;
        letters.location = change.location;
        letters.description = change.description;
        letters.conference_url = change.conference_url.value_or("");
        auto sent = co_await send_meeting_change_letters(app, state, letters);
        if (!sent) co_return std::move(sent).error();
    }
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    // The uid never changes in an edit, so the caller can go on using the one it has.
    co_return stored.uid;
}

}  // namespace vrk::invitations
