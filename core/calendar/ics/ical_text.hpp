// Values of iCalendar properties that the reader turns into plain text: escaped
// TEXT values (titles, places, descriptions) and the calendar addresses of
// organisers and attendees. Both are total: any input gives a text.
#pragma once

#include <string>
#include <string_view>

namespace vrk::calendar {

// Undoes the escapes of a TEXT value: a backslash before n or N gives a line
// feed, one before a comma, a semicolon or a backslash gives that character,
// and any other backslash stays with what follows it.
std::string ical_unescape(std::string_view value);

// The bare address of an ORGANIZER or ATTENDEE value: trimmed, without leading
// "mailto:" and then "MAILTO:" prefixes, in lower case.
std::string strip_mailto(std::string_view value);

}  // namespace vrk::calendar
