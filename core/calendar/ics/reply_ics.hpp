// The iCalendar REPLY that carries one attendee's answer to an organiser. The
// letter around it and its sending are the invitation answer's business;
// reading received calendars is ics_reader.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/event.hpp"

namespace vrk::calendar {

// "YYYYMMDDTHHMMSSZ" of a Unix instant; empty for an instant no calendar date holds.
std::string ical_utc_stamp(std::int64_t unix_seconds);

// The opening lines of a calendar this program writes for one event, up to
// its SEQUENCE: VCALENDAR with our PRODID and `method`, then the VEVENT with
// the uid on one line, the DTSTAMP `now` and the sequence.
std::vector<std::string> ical_event_head(std::string_view method, const Event& event, std::int64_t now);

// The PARTSTAT of an answer: exactly "accepted" and "tentative" are taken at
// their word, any other text declines.
std::string_view reply_partstat(std::string_view answer);

// A METHOD:REPLY calendar of fifteen CRLF-ended lines: the event's uid,
// sequence, times (its received DTSTART/DTEND lines when it has them, so the
// organiser's zone is kept), summary and organiser, and one ATTENDEE line for
// `address` (with CN when `name` is not empty) and the answer's PARTSTAT.
// `now` is the DTSTAMP.
std::string build_rsvp_reply_ics(const Event& event, std::string_view address, std::string_view name,
                                 std::string_view answer, std::int64_t now);

}  // namespace vrk::calendar
