// The text of an event as the user's own CalDAV calendar keeps it: every
// attendee marked for client scheduling, so that the server mails nobody (this
// program mails invitations and answers itself), and the user's participation
// status written into the user's attendee lines. Uploading it is
// core/calendar/caldav/event_resources.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/event.hpp"

namespace vrk::calendar {

// The text without METHOD lines (a stored calendar object has none) and with
// ";SCHEDULE-AGENT=CLIENT" after the first "ATTENDEE" of every line that
// begins so and names no SCHEDULE-AGENT. Lines end in CRLF; nothing else changes.
std::string ics_schedule_agent_client(std::string_view text);

// The text unfolded, CRLF-ended, with PARTSTAT set to the upper-cased
// `partstat` (letters, digits and hyphens only) on every ATTENDEE line that names "mailto:" and one of `own`
// (lower-case addresses; the line compared in lower case): the first PARTSTAT
// parameter replaced, or one added after an upper-case "ATTENDEE". Other lines
// keep their content.
std::string set_partstat(std::string_view text, const std::vector<std::string>& own, std::string_view partstat);

// The copy of an event for the calendar of the mailbox `address`. When the
// mailbox organises it (no organiser, or its own address in any ASCII case)
// the mailbox stands as organiser and no answer is written; otherwise the
// mailbox is among the attendees with `partstat` ("needs-action" when empty).
// Every ATTENDEE line carries SCHEDULE-AGENT=CLIENT. `now` is the DTSTAMP.
std::string calendar_copy_ics(const Event& event, std::string_view address, std::string_view sender_name,
                              std::string_view partstat, std::int64_t now);

}  // namespace vrk::calendar
