// The reminder loop's meeting step: each meeting the store says is about to
// start becomes a desktop notice and "meeting-reminder" for the page. Which
// meetings are due, once each, is the store's (core/calendar/event_reminders.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <utility>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/calendar/event_reminders.hpp"
#include "core/error/result.hpp"

namespace vrk::startup {

// Title and body of the desktop notice of one reminder.
std::pair<std::string, std::string> meeting_notice(const calendar::EventReminder& reminder);

// Fails only when the due meetings cannot be read; a notice that cannot be
// shown or an event that cannot be sent is dropped, the meeting stays reminded.
boost::asio::awaitable<Status> remind_due_meetings(const shell::AppHandle& app, shell::AppState& state,
                                                   std::int64_t now);

}  // namespace vrk::startup
