// The letters after a sent meeting was changed: a cancellation to those no
// longer invited, the updated invitation to the others, and only the files
// when the mailbox's calendar server tells the attendees itself. Deciding and
// storing the change is meeting_edit.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/calendar/event.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/outgoing/outgoing.hpp"

namespace vrk::invitations {

// One saved change of a meeting, as the letters need it.
struct MeetingChangeLetters {
    calendar::Event edited;
    calendar::Event stored;          // as it was before the change
    mail::AccountSummary sender;     // the organising mailbox
    std::string account_id;          // whose calendar row and files
    std::vector<std::string> before;  // the stored attendees
    std::vector<std::string> removed;
    bool files_changed = false;
    bool uploaded = false;  // the changed meeting is on the mailbox's calendar server
    // As the editor gave them, not as stored.
    std::string title;
    std::int64_t start = 0;
    std::string location;
    std::string description;
    std::string conference_url;  // empty: none
};

// The old attendees no longer among the new ones, both read as bare lower-case
// addresses without the organiser's `own`, in the old list's order.
std::vector<std::string> removed_attendees(const std::vector<std::string>& before,
                                           const std::vector<std::string>& after, std::string_view own);

// Who gets the meeting's files: everybody when the files changed, else only
// those new to the meeting (ignoring ASCII letter case).
std::vector<std::string> file_recipients(bool files_changed, const std::vector<std::string>& before,
                                         const std::vector<std::string>& after);

// "Отменено для вас: …" with a CANCEL for the removed attendees only.
mail::Outgoing removal_letter(const MeetingChangeLetters& change, std::int64_t now);

// "Изменено: …" with the edited meeting's REQUEST, to every attendee.
mail::Outgoing update_letter(const MeetingChangeLetters& change, std::int64_t now);

// Sends what the change calls for, each letter within the sending minute and
// only after the one before was accepted: the cancellation first, then the
// update (with the files when someone needs them). A mailbox whose calendar
// server delivers invitations and holds the changed meeting gets only the
// files letter, when someone needs files. The first failure ends the step;
// letters sent before it stay sent.
boost::asio::awaitable<Status> send_meeting_change_letters(const shell::AppHandle& app, shell::AppState& state,
                                                           const MeetingChangeLetters& change);

}  // namespace vrk::invitations
