#include "core/calendar/event.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::calendar {

void Event::read(json::RecordReader& r) {
    r.required("uid", uid)
        .required("summary", summary)
        .required("start", start)
        .required("end", end)
        .required("allDay", all_day)
        .required("location", location)
        .required("description", description)
        .required("url", url)
        .required("organizer", organizer)
        .required("organizerName", organizer_name)
        .required("attendees", attendees)
        .defaulted("replies", replies)
        .required("sequence", sequence)
        .required("status", status)
        .required("method", method)
        .defaulted("rawStart", raw_start)
        .defaulted("rawEnd", raw_end)
        .defaulted("rrule", rrule)
        .defaulted("exdates", exdates)
        .defaulted("recurrenceId", recurrence_id)
        .defaulted("conference", conference)
        .defaulted("private", is_private);
}

Result<Event> Event::from_json(std::string_view text) { return json::read_record<Event>(text); }

std::string Event::to_json() const {
    json::Writer w;
    w.begin_object()
        .field("uid", uid)
        .field("summary", summary)
        .field("start", start)
        .field("end", end)
        .field("allDay", all_day)
        .field("location", location)
        .field("description", description)
        .field("url", url)
        .field("organizer", organizer)
        .field("organizerName", organizer_name)
        .field("attendees", attendees)
        .field("replies", replies)
        .field("sequence", sequence)
        .field("status", status)
        .field("method", method)
        .field("rawStart", raw_start)
        .field("rawEnd", raw_end)
        .field("rrule", rrule)
        .field("exdates", exdates)
        .field("recurrenceId", recurrence_id)
        .field("conference", conference)
        .field("private", is_private)
        .end_object();
    return w.take();
}

}  // namespace vrk::calendar
