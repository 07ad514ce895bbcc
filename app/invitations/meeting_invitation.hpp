// Inviting people to a new meeting one of the user's mailboxes organises: the
// meeting stored, the REQUEST letter to the attendees and the upload to the
// mailbox's calendar server. Answers to invitations and cancellations are
// invitation_answer.hpp's and meeting_cancellation.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/calendar/event.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/outgoing/outgoing.hpp"

namespace vrk::invitations {

struct InvitationRequest {
    std::optional<std::string> account_id;
    std::string title;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string location;
    std::string description;
    std::vector<std::string> attendees;  // entries may hold several addresses, "Имя <a@x.ru>, b@y.ru"
    bool send = false;
    std::optional<std::string> conference;
    std::optional<std::string> conference_url;
    std::optional<std::string> rrule;
    std::optional<std::string> uid;
    std::vector<mail::OutAttachment> files;  // as sent, their data still undecoded
};

// The distinct lower-case addresses of the entries, in order of first
// appearance, without `except` (any letter case); pieces without "@" dropped.
std::vector<std::string> invited_addresses(const std::vector<std::string>& entries, std::string_view except);

// The user's other mailboxes (all but `organiser_id`, in list order) whose
// address is among the attendees, letter case ignored: the meeting goes into
// their calendars too, since the user is both organiser and guest.
std::vector<mail::AccountSummary> own_invited_mailboxes(const std::vector<mail::AccountSummary>& accounts,
                                                        std::string_view organiser_id,
                                                        const std::vector<std::string>& attendees);

// "05.03.2026, 14:30" in Moscow time; "" for a moment without a date.
std::string meeting_time_label(std::int64_t start);

// The place, description and link of a meeting from what the editor gave: a
// conference link (empty: none) fills an empty place and ends the description
// with how to join; without one the link is the first meeting link in the
// place or the description.
void set_meeting_place(calendar::Event& event, const std::string& location, const std::string& description,
                       const std::string& conference_url);

// The meeting as the letter carries it: the mailbox organises, attendees
// without the organiser, a conference link filling an empty place and ending
// the description with how to join.
calendar::Event invitation_event(const InvitationRequest& request, const mail::AccountSummary& organiser,
                                 std::int64_t now_ms);

// The REQUEST letter of the meeting to its attendees.
mail::Outgoing invitation_letter(const InvitationRequest& request, const calendar::Event& event,
                                 const mail::AccountSummary& organiser, std::int64_t now);

// Stores the meeting under the organising mailbox (the given one, else the
// first real one, else the first) with its files (checked before anything is
// stored), and under each of the user's other mailboxes among the attendees
// (as accepted there; a row they already hold stays). Sends the REQUEST with
// the files attached unless `send` is off, no one is invited or the mailbox is
// a demo one; a mailbox whose calendar server delivers invitations and took
// the meeting sends only the files, in a letter of their own. Uploads the
// meeting for every mailbox involved (an upload failure leaves it for the next
// one) and tells the page to reload; answers the uid. A letter that cannot go
// out fails the call after the meeting is stored.
boost::asio::awaitable<Result<std::string>> create_invitation(const shell::AppHandle& app, shell::AppState& state,
                                                              InvitationRequest request);

}  // namespace vrk::invitations
