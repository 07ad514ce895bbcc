/*
 * Turns an event into its JSON object and back. The reading side names its keys in read and the
 * writing side in write_json; the two lists are kept by hand and must agree key for key, or a
 * value is lost on the way through the store. The object is flat apart from the attendees, replies
 * and exdates lists.
 */
#include "core/calendar/event.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::calendar {

// A new member needs a line here and one in write_json under the same key. Keys taken with
// required must be in the text, while those taken with defaulted may be absent.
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

std::string Event::to_json() const { return json::to_json_text(*this); }

// The order of the calls is the order of the keys in the text. No field is left out when it is
// empty, zero or false, so text written here also holds the keys that reading treats as optional.
void write_json(json::Writer& w, const Event& e) {
    w.begin_object()
        .field("uid", e.uid)
        .field("summary", e.summary)
        .field("start", e.start)
        .field("end", e.end)
        .field("allDay", e.all_day)
        .field("location", e.location)
        .field("description", e.description)
        .field("url", e.url)
        .field("organizer", e.organizer)
        .field("organizerName", e.organizer_name)
        .field("attendees", e.attendees)
        .field("replies", e.replies)
        .field("sequence", e.sequence)
        .field("status", e.status)
        .field("method", e.method)
        .field("rawStart", e.raw_start)
        .field("rawEnd", e.raw_end)
        .field("rrule", e.rrule)
        .field("exdates", e.exdates)
        .field("recurrenceId", e.recurrence_id)
        .field("conference", e.conference)
        .field("private", e.is_private)
        .end_object();
}

}  // namespace vrk::calendar
