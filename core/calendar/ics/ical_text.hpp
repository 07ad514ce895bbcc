// Values of iCalendar properties, read and written: escaped TEXT values
// (titles, places, descriptions), the calendar addresses of organisers and
// attendees, and the name parameter of a written address. All are total: any
// input gives a text.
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

// A TEXT value as written: backslashes doubled, then line feeds as "\n",
// commas and semicolons preceded by a backslash.
std::string ical_escape(std::string_view value);

// The value without CR and LF characters. A received address or name written
// into our own calendar text must not open lines of its own.
std::string ical_one_line(std::string_view value);

// ";CN=\"<name>\"" with the name on one line and its double quotes dropped;
// empty for an empty name.
std::string ical_name_parameter(std::string_view name);

}  // namespace vrk::calendar
