#include "core/calendar/ics/ics_reader.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "core/calendar/ics/content_lines.hpp"
#include "core/calendar/ics/ical_text.hpp"
#include "core/calendar/ics/ical_time.hpp"
#include "core/calendar/ics/meeting_link.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

// A description is stored with the event and searched as text; a few pages of
// agenda are enough to show it.
constexpr std::size_t kDescriptionChars = 4000;
constexpr std::int64_t kDefaultAllDaySeconds = 86400;
constexpr std::int64_t kDefaultTimedSeconds = 3600;
// A stranger's calendar line quoted in the log is cut to this many characters.
constexpr std::size_t kLoggedLineChars = 200;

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

// The event being read, and the DTSTART line it could not read, which is the
// reason the log gives if the event has to be left out.
struct EventReading {
    Event event;
    std::string unread_start;
};

void read_property(EventReading& reading, const ContentLine& line, const std::string& raw) {
    Event& e = reading.event;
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
            reading.unread_start.clear();
        } else if (e.start == 0) {
            reading.unread_start = raw;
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

// An event left out takes the user's meeting with it; the log says which and
// why, so a complaint about a missing meeting can be answered.
void log_left_out(const EventReading& reading, std::string_view reason) {
    log::module_logger("calendar")->warn("событие «{}» пропущено: {}",
                                         text::prefix_chars(reading.event.uid, kLoggedLineChars), reason);
}

// The event at its END line: the calendar's method, the implied cancellation
// and end, the meeting link. Answers whether the event is kept.
bool finish(EventReading& reading, const std::string& method) {
    Event& e = reading.event;
    e.method = method.empty() ? "PUBLISH" : method;
    if (e.method == "CANCEL") e.status = "cancelled";
    if (e.end == 0) e.end = e.start + (e.all_day ? kDefaultAllDaySeconds : kDefaultTimedSeconds);
    e.url = meeting_link(e);
    if (e.uid.empty()) {
        log_left_out(reading, "нет UID");
        return false;
    }
    if (e.start <= 0) {
        if (!reading.unread_start.empty()) log_left_out(reading, "не читается начало: " + std::string(text::prefix_chars(reading.unread_start, kLoggedLineChars)));
        else if (!e.raw_start.empty()) log_left_out(reading, "начало не позже 1970 года: " + std::string(text::prefix_chars(e.raw_start, kLoggedLineChars)));
        else log_left_out(reading, "нет DTSTART");
        return false;
    }
    return true;
}

EventReading new_event() {
    EventReading reading;
    reading.event.status = "confirmed";
    return reading;
}

}  // namespace

std::vector<Event> parse_ics(std::string_view text) {
    std::vector<Event> events;
    std::optional<EventReading> current;
    bool in_alarm = false;
    std::string method;

    for (const std::string& raw : unfold_lines(text)) {
        auto line = split_content_line(raw);
        if (!line) continue;
        const bool begin = line->name == "BEGIN";
        const bool end = line->name == "END";
        const std::string component = begin || end ? upper_keyword(line->value) : std::string();

        if (begin && component == "VEVENT") {
            if (current) log_left_out(*current, "не закрыто до следующего BEGIN:VEVENT");
            current = new_event();
        } else if (begin && component == "VALARM") {
            in_alarm = true;
        } else if (end && component == "VALARM") {
            in_alarm = false;
        } else if (end && component == "VEVENT") {
            if (!current) continue;
            if (finish(*current, method)) events.push_back(std::move(current->event));
            current.reset();
        } else if (line->name == "METHOD") {
            method = upper_keyword(line->value);
        } else if (current && !in_alarm) {
            read_property(*current, *line, raw);
        }
    }
    if (current) log_left_out(*current, "нет END:VEVENT");
    return events;
}

}  // namespace vrk::calendar
