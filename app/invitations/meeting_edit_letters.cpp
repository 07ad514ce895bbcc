/*
 * Turns one saved change of a meeting into mail: works out who left and who needs the files, words
 * the two letters and sends them. The list helpers and letter builders work on their arguments
 * alone; send_meeting_change_letters does the store reads, the sign-in and the sending. It takes
 * one of two paths: where the calendar server has already told the attendees, at most the files go
 * out; otherwise the cancellation goes first and the update second. Files are read from the store
 * under the edited meeting's uid, so they must be stored before the call.
 */
#include "app/invitations/meeting_edit_letters.hpp"

#include <algorithm>
#include <utility>

#include "app/accounts/account_sync_services.hpp"
#include "app/invitations/meeting_invitation.hpp"
#include "app/invitations/meeting_materials.hpp"
#include "app/letters/letter_sending.hpp"
#include "app/shell/store_jobs.hpp"
#include "app/store_jobs/single_store_jobs.hpp"
#include "core/calendar/event_files.hpp"
#include "core/calendar/ics/cancel_ics.hpp"
#include "core/calendar/ics/request_ics.hpp"
#include "core/calendar/recurrence_words.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/replace.hpp"

namespace vrk::invitations {
namespace asio = boost::asio;

std::vector<std::string> removed_attendees(const std::vector<std::string>& before,
                                           const std::vector<std::string>& after, std::string_view own) {
    const std::vector<std::string> staying = invited_addresses(after, own);
    std::vector<std::string> out;
    // Plain equality is enough here: invited_addresses has already reduced both lists to the same
    // bare form, so an entry that was merely retyped with a display name does not count as a
    // removal.
    for (auto& address : invited_addresses(before, own))
        if (std::ranges::find(staying, address) == staying.end()) out.push_back(std::move(address));
    return out;
}

std::vector<std::string> file_recipients(bool files_changed, const std::vector<std::string>& before,
                                         const std::vector<std::string>& after) {
    if (files_changed) return after;
    std::vector<std::string> out;
    for (const auto& address : after) {
        const bool known = std::ranges::any_of(
            before, [&](const std::string& old) { return text::equal_ignoring_ascii_case(old, address); });
        if (!known) out.push_back(address);
    }
    return out;
}

mail::Outgoing removal_letter(const MeetingChangeLetters& change, std::int64_t now) {
    // Built on the meeting as it was, so people who left read the title they were invited under.
    // Replacing the attendee list keeps those who stay out of the cancellation.
    calendar::Event theirs = change.stored;
    theirs.attendees = change.removed;
    mail::Outgoing letter;
    // An empty `removed` would give a letter without a recipient; the sending step checks for that
    // before calling.
    letter.to = text::joined(change.removed, ", ");
    letter.subject = "Отменено для вас: " + change.stored.summary;
    letter.body = "Вас больше нет среди участников встречи «" + change.stored.summary + "».";
    // The CANCEL carries the stored sequence plus one: the changed meeting's.
    letter.calendar = calendar::cancellation_ics(theirs, change.sender.email, change.sender.sender_name, now);
    return letter;
}

mail::Outgoing update_letter(const MeetingChangeLetters& change, std::int64_t now) {
    const std::string when = meeting_time_label(change.start);
    std::string body = "Встреча «" + change.title + "» изменена — " + when + " (МСК)" +
                       calendar::recurrence_label(change.edited.rrule) + ".";
    // Place and description are the editor's texts, not those of `edited`: set_meeting_place
    // appends a conference note to an event's description, and printing that here beside the
    // paragraph below could show the note twice.
    if (!change.location.empty()) body += "\nМесто: " + change.location;
    if (!change.description.empty()) body += "\n\n" + change.description;
    if (!change.conference_url.empty())
        body += "\n\nКонференция «Ворна»: в «Ворна Корданте» — кнопка «Подключиться» во встрече.\n"
                "Без «Ворна Корданта» — по ссылке: " +
                change.conference_url + "\nВход — кодом, который придёт на адрес этого приглашения.";
    mail::Outgoing letter;
    letter.to = text::joined(change.edited.attendees, ", ");
    letter.subject = "Изменено: " + change.title + " — " + when;
    letter.body = std::move(body);
    letter.calendar = calendar::event_to_ics(change.edited, change.sender.email, change.sender.sender_name, now);
    return letter;
}

asio::awaitable<Status> send_meeting_change_letters(const shell::AppHandle& app, shell::AppState& state,
                                                    const MeetingChangeLetters& change) {
    const std::vector<std::string> recipients =
        file_recipients(change.files_changed, change.before, change.edited.attendees);
    // Loading is a lambda so that the store is read only on a path that really attaches files.
    const auto load_files = [&]() {
        return shell::with_store(app.runtime(), state, [&](store::Store& store) {
            return calendar::event_files_as_attachments(store, change.account_id, change.edited.uid);
        });
    };
    const auto sign_in = [&] { return accounts::account_sync_services(app).sign_in(app, change.sender); };
    const auto send = [&](const mail::ImapAuth& auth, mail::Outgoing letter) {
        return letters::send_with_timeout(app, change.sender, auth, std::move(letter));
    };

    // A server that schedules meetings has told the attendees already; a
    // letter of ours would be a second notice. A failed look-up means it did not.
    auto schedules = co_await store_jobs::yandex_caldav_job(app.runtime(), state.store_handle(), change.account_id);
    if (change.uploaded && schedules && *schedules) {
        // Checked before the sign-in inside neither path: with nobody needing files, the call
        // succeeds without touching the mail server, and removed attendees get no letter from
        // here.
        if (recipients.empty()) co_return Status{};
        auto files = co_await load_files();
        if (!files) co_return std::move(files).error();
        // Named, not braced into the call: a braced temporary in a co_await
        // argument is destroyed twice by this compiler.
        MeetingMaterials materials{std::move(*files), recipients, change.title, meeting_time_label(change.start), true};
        co_return co_await send_meeting_materials(app, change.sender, std::move(materials));
    }

    auto auth = co_await sign_in();
    if (!auth) co_return std::move(auth).error();
    // One sign-in and one clock reading serve both letters.
    const std::int64_t now = letters::sending_services(app).now();
    if (!change.removed.empty()) {
        auto sent = co_await send(*auth, removal_letter(change, now));
        if (!sent) co_return sent;
    }
    // Everybody was removed, so the cancellation was the whole job; an update would have no
    // recipient.
    if (change.edited.attendees.empty()) co_return Status{};
    mail::Outgoing letter = update_letter(change, now);
    // The update is a single letter to every attendee, so one newcomer is enough to attach the
    // files for all: with two old attendees and one new, all three receive them.
    if (!recipients.empty()) {
        auto files = co_await load_files();
        if (!files) co_return std::move(files).error();
        letter.attachments = std::move(*files);
    }
    co_return co_await send(*auth, std::move(letter));
}

}  // namespace vrk::invitations
