// The lines stand in a fixed order that the invitation's readers and our own
// tests rely on; RRULE before ORGANIZER, the EXDATE lines after it.
#include "core/calendar/ics/request_ics.hpp"

#include <vector>

#include "core/calendar/ics/ical_text.hpp"
#include "core/calendar/ics/reply_ics.hpp"

namespace vrk::calendar {

// Starts from the same head as the reply, which leaves VCALENDAR and VEVENT open, and appends
// lines until both are closed; an optional property that is empty gets no line at all.
std::string event_to_ics(const Event& event, std::string_view organizer, std::string_view organizer_name,
                         std::int64_t now) {
    // Everything after the property name and its fixed parameters, shared by the ORGANIZER and
    // CHAIR lines so that both give the same name and address.
    const std::string who = ical_name_parameter(organizer_name) + ":mailto:" + ical_one_line(organizer);
    std::vector<std::string> lines = ical_event_head("REQUEST", event, now);
    lines.push_back("DTSTART:" + ical_utc_stamp(event.start));
    lines.push_back("DTEND:" + ical_utc_stamp(event.end));
    lines.push_back("SUMMARY:" + ical_escape(event.summary));
    // Not escaped, because the separators are part of the rule: "FREQ=WEEKLY;BYDAY=MO,WE" must
    // keep its semicolon and comma.
    if (!event.rrule.empty()) lines.push_back("RRULE:" + ical_one_line(event.rrule));
    lines.push_back("ORGANIZER" + who);
    // Written in the same UTC form as DTSTART, since an exception has to match the start of the
    // occurrence it removes.
    for (const std::int64_t date : event.exdates) lines.push_back("EXDATE:" + ical_utc_stamp(date));
    if (!event.location.empty()) lines.push_back("LOCATION:" + ical_escape(event.location));
    if (!event.description.empty()) lines.push_back("DESCRIPTION:" + ical_escape(event.description));
    if (!event.url.empty()) lines.push_back("URL:" + ical_one_line(event.url));
    if (!event.conference.empty()) lines.push_back("X-VORNA-CONF:" + ical_one_line(event.conference));
    for (const auto& attendee : event.attendees)
        lines.push_back("ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:" +
                        ical_one_line(attendee));
    lines.push_back("ATTENDEE;ROLE=CHAIR;PARTSTAT=ACCEPTED" + who);
    lines.push_back("STATUS:CONFIRMED");
    lines.push_back("END:VEVENT");
    lines.push_back("END:VCALENDAR");
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace vrk::calendar
