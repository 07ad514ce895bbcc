// The events of an iCalendar text: invitations, updates, cancellations and
// answers found in letters, and objects downloaded from calendar servers. A
// lenient reader of VEVENTs and a fixed set of their properties, not a full
// iCalendar parser: what it cannot read it skips, and it never fails. An event
// it has to leave out is named in the log ("calendar") with the reason.
#pragma once

#include <string_view>
#include <vector>

#include "core/calendar/event.hpp"

namespace vrk::calendar {

// The events that have a UID and a readable start, in the order of their
// END:VEVENT lines; each carries the calendar's METHOD ("PUBLISH" when none)
// and, as its url, its meeting link. Pure: no store, no clock but the
// computer's time zone for dates without a time.
std::vector<Event> parse_ics(std::string_view text);

}  // namespace vrk::calendar
