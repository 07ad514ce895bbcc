// The user's answer to an invitation carried into the copy of the event in the
// mailbox's own CalDAV calendar: the server copy gets the answer in the user's
// attendee lines, or, when the server has none, an accepted or tentative
// meeting is placed in the default calendar. The letter to the organiser is
// invitation_answer.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::invitations {

// Writes `answer` for the stored event `uid` of the mailbox into its CalDAV
// calendar and stores the event's new server reference. Nothing is done for a
// mailbox without a usable link, for a declined event the server does not
// hold, without a default calendar or for an event the store does not know.
// The server copy is replaced only while it is the one just read (If-Match);
// nothing is retried or undone, and the stored answer is not touched.
boost::asio::awaitable<Status> write_rsvp_to_caldav(const shell::AppHandle& app, shell::AppState& state,
                                                    std::string account_id, std::string uid,
                                                    std::string answer);

// The background step of an answer: the write above, whose failure becomes the
// status of the mailbox's CalDAV link ("ответ не записан в календарь: " and the
// error); the link's last sync time stays. Nothing reaches the page.
boost::asio::awaitable<void> record_answer_in_calendar(shell::AppHandle app, shell::AppState& state,
                                                       std::string account_id, std::string uid,
                                                       std::string answer);

}  // namespace vrk::invitations
