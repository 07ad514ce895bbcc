// Changing a meeting the user has already invited people to: the organiser
// check, the changed meeting (its sequence raised), its files replaced, the
// rows of the user's mailboxes, the copy on the calendar server, then the
// letters of meeting_edit_letters.hpp. A new meeting is meeting_invitation.hpp's.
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
#include "core/mail/outgoing/outgoing.hpp"

namespace vrk::invitations {

struct MeetingChange {
    std::string account_id;
    std::string uid;
    std::string title;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string location;
    std::string description;
    std::vector<std::string> attendees;  // as typed, entries may hold several addresses
    bool send = false;
    std::optional<std::string> conference;      // absent: the stored one stays
    std::optional<std::string> conference_url;  // empty counts as absent
    std::optional<std::string> rrule;           // absent: the stored rule stays; blank clears it
    // Files: absent together, the meeting's files stay untouched; otherwise the
    // kept ids stay, every other present file goes and `files` are added.
    std::optional<std::vector<mail::OutAttachment>> files;
    std::optional<std::vector<std::string>> keep_file_ids;
};

// The stored meeting with the change applied: summary, times, place, the new
// attendees with their earlier replies, conference, rule, sequence + 1,
// confirmed REQUEST. Everything else stays as stored.
calendar::Event changed_meeting(const calendar::Event& stored, const MeetingChange& change,
                                std::vector<std::string> attendees);

// Answers the meeting's uid. Refuses, before anything changes, a meeting that
// is not found ("не найдено: встреча"), that someone else organises ("чаты:
// изменить встречу может только организатор"), without a mailbox to send from,
// files that do not pass, a kept file that is gone and more than 10 files or
// 20 MB together. A calendar server that refuses the new copy is only logged;
// the letters follow unless `send` is off or the mailbox is a demo one, and a
// letter that fails fails the call after the store and server were changed.
boost::asio::awaitable<Result<std::string>> update_invitation(const shell::AppHandle& app, shell::AppState& state,
                                                              MeetingChange change);

}  // namespace vrk::invitations
