// The iCalendar CANCEL with which an organiser calls a meeting off: the
// invitation's text turned into a cancellation. Writing the invitation is
// request_ics.hpp; reading a received cancellation is ics_reader.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/calendar/event.hpp"

namespace vrk::calendar {

// The REQUEST of event_to_ics for the event with its sequence raised by one,
// as METHOD:CANCEL and STATUS:CANCELLED, its attendees no longer asked to
// answer. Only whole lines change: a title that reads "STATUS:CONFIRMED" stays
// as it is.
std::string cancellation_ics(const Event& event, std::string_view organizer, std::string_view organizer_name,
                             std::int64_t now);

}  // namespace vrk::calendar
