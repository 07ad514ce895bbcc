/*
 * Creates a meeting and invites people to it: picks the organising mailbox, builds the event,
 * stores it for that mailbox and for the user's other invited ones, then gets the invitation out.
 * Files are decoded before anything is stored, and the rows are stored before any upload, because
 * the upload and the server look-up work from the store. The invitation travels either through a
 * scheduling calendar server, with the files in a separate letter, or as one letter carrying both.
 * A failure after storing is returned to the caller but leaves the meeting stored.
 * invited_addresses, meeting_time_label and set_meeting_place also fix the forms in which
 * addresses, times and places are written.
 */
#include "app/invitations/meeting_invitation.hpp"

#include <algorithm>
#include <utility>

#include "app/accounts/account_sync_services.hpp"
#include "app/calendar/event_upload.hpp"
#include "app/commands/meeting_uid.hpp"
#include "app/commands/staged_uploads.hpp"
#include "app/invitations/meeting_files.hpp"
#include "app/invitations/meeting_materials.hpp"
#include "app/commands/moscow_time.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/single_store_jobs.hpp"
#include "core/calendar/caldav/server_refs.hpp"
#include "core/calendar/event_files.hpp"
#include "core/calendar/event_rows.hpp"
#include "core/calendar/ics/meeting_link.hpp"
#include "core/calendar/ics/request_ics.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/parse/address_lists.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::invitations {
namespace asio = boost::asio;
namespace {

// Goes into the event's description, so it is readable in a calendar as well as in mail. The link
// is inserted as given; set_meeting_place calls this only with a non-empty one.
std::string conference_note(const std::string& link) {
    return "Конференция «Ворна».\nВ «Ворна Корданте» — кнопка «Подключиться» во встрече.\n"
           "Без «Ворна Корданта» — по ссылке: " +
           link + "\nВход — кодом, который придёт на адрес этого приглашения.";
}

// Tries the requested mailbox, then the first that is not a demo one, then simply the first. An
// unknown id is therefore not an error: with {demo, work} and an id of neither, the answer is
// work. The result points into `accounts`, which must outlive it, and is null only for an empty
// list.
const mail::AccountSummary* organising_mailbox(const std::vector<mail::AccountSummary>& accounts,
                                               const std::optional<std::string>& id) {
    if (accounts.empty()) return nullptr;
    // end() stands for both "no id given" and "id not found", so one test below covers the two.
    auto it = id ? std::ranges::find(accounts, *id, &mail::AccountSummary::id) : accounts.end();
    if (it == accounts.end())
        it = std::ranges::find_if(accounts, [](const auto& a) { return a.provider != mail::MailProvider::Demo; });
    return it == accounts.end() ? &accounts.front() : &*it;
}

// A calendar server that schedules meetings sends the invitations itself once
// it holds the meeting: the meeting is uploaded now to know. Any failure on
// the way means it did not, and the program sends its own letter.
asio::awaitable<bool> delivered_by_server(const shell::AppHandle& app, shell::AppState& state,
                                          const std::string& account_id, const std::string& uid) {
    auto schedules = co_await store_jobs::yandex_caldav_job(app.runtime(), state.store_handle(), account_id);
    // Leaves before the upload when the server does not schedule or the look-up failed; the upload
    // at the end of create_invitation still happens.
    if (!schedules || !*schedules) co_return false;
    if (!co_await calendar::push_event_to_caldav(app, state, account_id)) co_return false;
    // A successful push covers the mailbox, not necessarily this meeting, so the proof asked for
    // is a server reference on this very uid.
    auto ref = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
        return calendar::caldav::event_server_ref(store, account_id, uid);
    });
    co_return ref && *ref;
}

}  // namespace

// The user's own other mailboxes among the attendees, in account order; the organiser's is left
// out by id. Attendees are compared whole, ignoring ASCII case, so they must be bare addresses, as
// invited_addresses returns them.
std::vector<mail::AccountSummary> own_invited_mailboxes(const std::vector<mail::AccountSummary>& accounts,
                                                        std::string_view organiser_id,
                                                        const std::vector<std::string>& attendees) {
    std::vector<mail::AccountSummary> out;
    for (const auto& account : accounts)
        if (account.id != organiser_id && std::ranges::any_of(attendees, [&](const std::string& a) {
                return text::equal_ignoring_ascii_case(a, account.email);
            }))
            out.push_back(account);
    return out;
}

std::string meeting_time_label(std::int64_t start) {
    std::string text = commands::format_msk_datetime(start);
    // Puts a comma before the first space, so a "date time" text reads "date, time"; a text
    // without a space is returned as it is.
    if (const auto gap = text.find(' '); gap != std::string::npos) text.insert(gap, ",");
    return text;
}

// Overwrites the event's place, description and url together. `description` must be the user's own
// text: passing one that already carries the conference note would append a second note.
void set_meeting_place(calendar::Event& e, const std::string& location, const std::string& description,
                       const std::string& link) {
    e.location = location;
    e.description = description;
    if (!link.empty()) {
        e.description =
            text::trim(description).empty() ? conference_note(link) : description + "\n\n" + conference_note(link);
        // A place the user typed wins; the link fills the field only when it is blank, so a
        // calendar still shows where to go.
        if (text::trim(location).empty()) e.location = link;
        e.url = link;
    } else {
        // Without a conference link, the url comes from a link the user typed. The space keeps the
        // end of the place from running into the start of the description and spoiling the link.
        e.url = calendar::meeting_link_in_text(location + " " + description);
    }
}

std::vector<std::string> invited_addresses(const std::vector<std::string>& entries, std::string_view except) {
    const std::string own = text::ascii_lower(except);
    std::vector<std::string> out;
    for (const auto& entry : entries)
        for (const auto& piece : mail::address_list_items(entry)) {
            std::string address = mail::bare_address(piece);
            // Pieces that yield no address are skipped silently, so a mistyped entry shortens the
            // list instead of failing the call.
            if (address.empty() || address == own || std::ranges::find(out, address) != out.end()) continue;
            out.push_back(std::move(address));
        }
    return out;
}

calendar::Event invitation_event(const InvitationRequest& request, const mail::AccountSummary& organiser,
                                 std::int64_t now_ms) {
    calendar::Event e;
    std::optional<std::string> uid;
    if (request.uid) uid = std::string(text::trim(*request.uid));
    // `now_ms` is in milliseconds and feeds the uid alone; the event's times come from the
    // request.
    e.uid = commands::meeting_uid_or_new(commands::meeting_uid_accepted(std::move(uid)), organiser.email, now_ms);
    e.summary = request.title;
    e.start = request.start;
    e.end = request.end;
    set_meeting_place(e, request.location, request.description, request.conference_url.value_or(""));
    e.organizer = organiser.email;
    e.organizer_name = organiser.sender_name;
    // The organiser is dropped here even if typed among the attendees, so they neither receive
    // their own invitation nor count when the caller asks whether anybody is invited.
    e.attendees = invited_addresses(request.attendees, organiser.email);
    e.status = "confirmed";
    e.method = "REQUEST";
    if (request.rrule) e.rrule = std::string(text::trim(*request.rrule));
    e.conference = request.conference.value_or("");
    return e;
}

mail::Outgoing invitation_letter(const InvitationRequest& request, const calendar::Event& event,
                                 const mail::AccountSummary& organiser, std::int64_t now) {
    const std::string when = meeting_time_label(event.start);
    std::string body = "Приглашаю на встречу «" + event.summary + "» — " + when + " (МСК).";
    // Place and description are printed from the request: in the event they may already hold the
    // conference link and note, which would then appear twice in the letter.
    if (!request.location.empty()) body += "\nМесто: " + request.location;
    if (!request.description.empty()) body += "\n\n" + request.description;
    if (!event.conference.empty()) {
        body += "\n\nКонференция «Ворна»: в «Ворна Корданте» — кнопка «Подключиться» во встрече; чат встречи уже у "
                "вас в «Чатах».";
        // The link paragraph depends on the conference as well: a link without a conference
        // identifier adds nothing to the body here, though set_meeting_place has put it in the
        // event.
        if (request.conference_url && !request.conference_url->empty())
            body += "\nБез «Ворна Корданта» — по ссылке: " + *request.conference_url +
                    "\nВход — кодом, который придёт на адрес этого приглашения.";
    }
    mail::Outgoing letter;
    letter.to = text::joined(event.attendees, ", ");
    letter.subject = "Приглашение: " + event.summary + " — " + when;
    letter.body = std::move(body);
    letter.calendar = calendar::event_to_ics(event, organiser.email, organiser.sender_name, now);
    return letter;
}

asio::awaitable<Result<std::string>> create_invitation(const shell::AppHandle& app, shell::AppState& state,
                                                       InvitationRequest request) {
    // Decoding may read staged files from disk, so it runs off the event loop. Doing it first
    // means a refused file leaves no half-made meeting behind.
    auto files = co_await shell::run_blocking(app.runtime(), [&] {
        return decode_event_files(request.files, app.managed().find<commands::StagedUploads>());
    });
    if (!files) co_return std::move(files).error();
    // The organisation's conference room needs the chat server, which this build does not reach.
    if (request.conference && !request.conference->empty())
        co_return CoreError::chat("конференция «Ворна» недоступна: нет подключения к серверу организации");
    auto accounts = co_await shell::with_store(app.runtime(), state,
                                               [](store::Store& store) { return mail::list_accounts(store); });
    if (!accounts) co_return std::move(accounts).error();
    // Points into *accounts, which must stay alive and unchanged until the end of the call.
    const mail::AccountSummary* organiser = organising_mailbox(*accounts, request.account_id);
    if (!organiser) co_return CoreError::auth("нет ящика");

    const calendar::Event event = invitation_event(request, *organiser, time::unix_ms_now());
    const std::vector<mail::AccountSummary> own = own_invited_mailboxes(*accounts, organiser->id, event.attendees);
    // The user's own mailboxes count as having accepted in the stored rows. `event` stays without
    // those replies and is what the letter is built from, so attendees are not sent them.
    calendar::Event stored_copy = event;
    for (const auto& mailbox : own) stored_copy.replies.emplace_back(text::ascii_lower(mailbox.email), "accepted");
    auto stored = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) -> Status {
        VRK_TRY(calendar::upsert_event(store, organiser->id, stored_copy));
        for (const auto& mailbox : own) VRK_TRY(calendar::insert_event_if_new(store, mailbox.id, stored_copy));
        return Status{};
    });
    if (!stored) co_return std::move(stored).error();
    if (!files->empty()) {
        // Files are stored under the organising mailbox alone, with the uid that the attachment
        // look-up below uses to read them back.
        auto kept = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return calendar::set_event_files(store, organiser->id, event.uid, {}, *files, time::unix_seconds_now());
        });
        if (!kept) co_return std::move(kept).error();
    }

    if (request.send && !event.attendees.empty()) {
        // Read back from the store instead of reusing the decoded list, so both sending paths get
        // them in the form mail expects. A failure here or later in this block also skips the
        // final uploads and the update event.
        auto attachments = co_await shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return calendar::event_files_as_attachments(store, organiser->id, event.uid);
        });
        if (!attachments) co_return std::move(attachments).error();
        const bool demo = organiser->provider == mail::MailProvider::Demo;
        // Asked for a demo mailbox too, but neither branch sends mail from one.
        if (co_await delivered_by_server(app, state, organiser->id, event.uid)) {
            if (!demo) {
                // Named, not braced into the call: a braced temporary in a
                // co_await argument is destroyed twice by this compiler.
                MeetingMaterials materials{std::move(*attachments), event.attendees, event.summary,
                                           meeting_time_label(event.start)};
                auto sent = co_await send_meeting_materials(app, *organiser, std::move(materials));
                if (!sent) co_return std::move(sent).error();
            }
        } else if (!demo) {
            // The server did not deliver, so this letter is the invitation itself and goes out
            // even with no files.
            auto auth = co_await accounts::account_sync_services(app).sign_in(app, *organiser);
            if (!auth) co_return std::move(auth).error();
            const std::int64_t now = letters::sending_services(app).now();
            mail::Outgoing letter = invitation_letter(request, event, *organiser, now);
            letter.attachments = std::move(*attachments);
            auto sent = co_await letters::send_with_timeout(app, *organiser, std::move(*auth), std::move(letter));
            if (!sent) co_return std::move(sent).error();
        }
    }
    // Not uploaded now means uploaded by the mailbox's next upload.
    (void)co_await calendar::push_event_to_caldav(app, state, organiser->id);
    // Each own mailbox has its own row and so its own upload. Results are dropped: by now the
    // meeting is stored and any letters are out, so a calendar failure must not fail the call.
    for (const auto& mailbox : own) (void)co_await calendar::push_event_to_caldav(app, state, mailbox.id);
    (void)events::emit_unit_event(app.events(), events::names::kProposalsUpdated);
    // The uid may have been generated above, so the caller should use this one and not the uid it
    // passed in.
    co_return event.uid;
}

}  // namespace vrk::invitations
