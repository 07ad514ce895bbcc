#include "core/calendar/ics/ics_reader.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "core/calendar/ics/content_lines.hpp"
#include "core/calendar/ics/ical_text.hpp"
#include "core/calendar/ics/ical_time.hpp"
#include "core/calendar/ics/meeting_link.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

// A description is stored with the event and searched as text; a few pages of
// agenda are enough to show it.
constexpr std::size_t kDescriptionChars = 4000;
constexpr std::int64_t kDefaultAllDaySeconds = 86400;
constexpr std::int64_t kDefaultTimedSeconds = 3600;

// A signed decimal with an optional sign; anything else, or an overflow, is 0.
std::int64_t read_sequence(std::string_view raw) {
    std::string_view s = text::trim(raw);
    // from_chars takes a minus but no plus; a sign after a plus is no number.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) return 0;
    }
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (error != std::errc() || end != s.data() + s.size()) return 0;
    return n;
}

void read_property(Event& e, const ContentLine& line, const std::string& raw) {
    const std::string& name = line.name;
    const std::string& value = line.value;
    if (name == "UID") {
        e.uid = value;
    } else if (name == "SUMMARY") {
        e.summary = ical_unescape(value);
    } else if (name == "LOCATION") {
        e.location = ical_unescape(value);
    } else if (name == "DESCRIPTION") {
        e.description = std::string(text::prefix_chars(ical_unescape(value), kDescriptionChars));
    } else if (name == "URL") {
        e.url = value;
    } else if (name == "DTSTART") {
        if (const auto t = parse_ical_time(value, line.params)) {
            e.start = t->at;
            e.all_day = t->date_only;
            e.raw_start = raw;
        }
    } else if (name == "DTEND") {
        if (const auto t = parse_ical_time(value, line.params)) {
            e.end = t->at;
            e.raw_end = raw;
        }
    } else if (name == "RRULE") {
        e.rrule = std::string(text::trim(value));
    } else if (name == "EXDATE") {
        std::size_t from = 0;
        while (from <= value.size()) {
            std::size_t comma = value.find(',', from);
            if (comma == std::string::npos) comma = value.size();
            if (const auto t = parse_ical_time(std::string_view(value).substr(from, comma - from), line.params))
                e.exdates.push_back(t->at);
            from = comma + 1;
        }
    } else if (name == "RECURRENCE-ID") {
        if (const auto t = parse_ical_time(value, line.params)) e.recurrence_id = t->at;
    } else if (name == "SEQUENCE") {
        e.sequence = read_sequence(value);
    } else if (name == "STATUS") {
        e.status = text::to_lower(value);
    } else if (name == "CLASS") {
        const std::string level = upper_keyword(text::trim(value));
        e.is_private = level == "CONFIDENTIAL" || level == "PRIVATE";
    } else if (name == "ORGANIZER") {
        e.organizer = strip_mailto(value);
        const std::string* cn = first_param(line.params, "CN");
        e.organizer_name = cn ? *cn : std::string();
    } else if (name == "ATTENDEE") {
        std::string address = strip_mailto(value);
        if (const std::string* partstat = first_param(line.params, "PARTSTAT"))
            e.replies.emplace_back(address, text::to_lower(*partstat));
        e.attendees.push_back(std::move(address));
    } else if (name == "X-VORNA-CONF") {
        e.conference = std::string(text::trim(value));
    }
}

// The event at its END line: the calendar's method, the implied cancellation
// and end, the meeting link. Answers whether the event is kept.
bool finish(Event& e, const std::string& method) {
    e.method = method.empty() ? "PUBLISH" : method;
    if (e.method == "CANCEL") e.status = "cancelled";
    if (e.end == 0) e.end = e.start + (e.all_day ? kDefaultAllDaySeconds : kDefaultTimedSeconds);
    e.url = meeting_link(e);
    return !e.uid.empty() && e.start > 0;
}

Event new_event() {
    Event e;
    e.status = "confirmed";
    return e;
}

}  // namespace

std::vector<Event> parse_ics(std::string_view text) {
    std::vector<Event> events;
    std::optional<Event> current;
    bool in_alarm = false;
    std::string method;

    for (const std::string& raw : unfold_lines(text)) {
        auto line = split_content_line(raw);
        if (!line) continue;
        const bool begin = line->name == "BEGIN";
        const bool end = line->name == "END";
        const std::string component = begin || end ? upper_keyword(line->value) : std::string();

        if (begin && component == "VEVENT") {
            current = new_event();
        } else if (begin && component == "VALARM") {
            in_alarm = true;
        } else if (end && component == "VALARM") {
            in_alarm = false;
        } else if (end && component == "VEVENT") {
            if (!current) continue;
            if (finish(*current, method)) events.push_back(std::move(*current));
            current.reset();
        } else if (line->name == "METHOD") {
            method = upper_keyword(line->value);
        } else if (current && !in_alarm) {
            read_property(*current, *line, raw);
        }
    }
    return events;
}

}  // namespace vrk::calendar
