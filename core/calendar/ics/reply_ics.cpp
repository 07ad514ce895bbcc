/*
 * Builds the text of a REPLY calendar and holds the pieces a REQUEST shares with it: the UTC stamp
 * and the opening lines. A calendar is gathered as a vector of lines without endings, beginning
 * with the common head, and is joined with CRLF only at the last step. Nothing is kept between
 * calls, and the current time comes in as an argument, so equal input gives equal text.
 */
#include "core/calendar/ics/reply_ics.hpp"

#include <chrono>
#include <cstdio>

#include "core/calendar/ics/ical_text.hpp"

namespace vrk::calendar {
namespace {

// Lines are joined as written: nothing may end a line early or add a property,
// so the line breaks of a summary become spaces and its separators are escaped.
std::string reply_summary(std::string_view summary) {
    // A summary of two lines, "Plan, part 2" and "Room 5", comes out as "Plan\, part 2 Room 5".
    std::string out;
    out.reserve(summary.size());
    for (const char c : summary) {
        if (c == '\n') {
            out.push_back(' ');
            continue;
        }
        if (c == ',' || c == ';') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string ical_utc_stamp(std::int64_t unix_seconds) {
    using namespace std::chrono;
    // year_month_day covers years -32767..32767; beyond that there is no date to write.
    constexpr std::int64_t kLimit = 32767LL * 366 * 86400;
    if (unix_seconds > kLimit || unix_seconds < -kLimit) return {};
    const sys_seconds moment{seconds{unix_seconds}};
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: -1 falls on
    // the day before the epoch with 23:59:59 left over, giving "19691231T235959Z".
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    const int year = static_cast<int>(date.year());
    // The stamp has exactly four digits for the year, so any other year gives an empty string.
    if (year < 0 || year > 9999) return {};
    char out[64];
    std::snprintf(out, sizeof out, "%04d%02u%02uT%02lld%02lld%02lldZ", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()), static_cast<long long>(time.seconds().count()));
    return out;
}

std::vector<std::string> ical_event_head(std::string_view method, const Event& event, std::int64_t now) {
    return {
        "BEGIN:VCALENDAR",
        "PRODID:-//Ostrel Lab//Vorna Mail//RU",
        "VERSION:2.0",
        "METHOD:" + std::string(method),
        "BEGIN:VEVENT",
        "UID:" + ical_one_line(event.uid),
        "DTSTAMP:" + ical_utc_stamp(now),
        "SEQUENCE:" + std::to_string(event.sequence),
    };
}

std::string_view reply_partstat(std::string_view answer) {
    if (answer == "accepted") return "ACCEPTED";
    if (answer == "tentative") return "TENTATIVE";
    return "DECLINED";
}

std::string build_rsvp_reply_ics(const Event& event, std::string_view address, std::string_view name,
                                 std::string_view answer, std::int64_t now) {
    std::vector<std::string> lines = ical_event_head("REPLY", event, now);
    // These seven lines follow the eight of the head and close the event and the calendar it left
    // open.
    for (std::string line : {
             // A received line is used whole, property name included, so no "DTSTART:" is put
             // before it; without one, a start of 1700000000 gives "DTSTART:20231114T221320Z".
             event.raw_start.empty() ? "DTSTART:" + ical_utc_stamp(event.start) : ical_one_line(event.raw_start),
             event.raw_end.empty() ? "DTEND:" + ical_utc_stamp(event.end) : ical_one_line(event.raw_end),
             "SUMMARY:" + ical_one_line(reply_summary(event.summary)),
             "ORGANIZER:mailto:" + ical_one_line(event.organizer),
             "ATTENDEE;PARTSTAT=" + std::string(reply_partstat(answer)) + ical_name_parameter(name) + ":mailto:" +
                 ical_one_line(address),
             std::string("END:VEVENT"),
             std::string("END:VCALENDAR"),
         })
        lines.push_back(std::move(line));
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace vrk::calendar
