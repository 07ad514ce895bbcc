// The iCalendar REQUEST of a meeting as this program writes it: the invitation
// text, also the base of the copy kept on the user's CalDAV server. Reading
// received calendars is ics_reader.hpp; the REPLY of an attendee is reply_ics.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/calendar/event.hpp"

namespace vrk::calendar {

// A METHOD:REQUEST calendar, CRLF-ended lines: uid, DTSTAMP `now`, sequence,
// UTC times, escaped summary, RRULE when set, ORGANIZER (with CN when the name
// is not empty), one EXDATE line per exception, LOCATION, DESCRIPTION, URL and
// X-VORNA-CONF when set, one NEEDS-ACTION ATTENDEE line per attendee as
// stored, the organiser's CHAIR line, STATUS:CONFIRMED. Addresses, the uid and
// other unescaped values are kept on one line.
std::string event_to_ics(const Event& event, std::string_view organizer, std::string_view organizer_name,
                         std::int64_t now);

}  // namespace vrk::calendar
