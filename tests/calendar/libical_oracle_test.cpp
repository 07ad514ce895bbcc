// Our reading of a set of iCalendar texts compared with libical's. libical is
// only an oracle here: it is opened at run time by this test and is never part
// of the product. Without it installed the test is skipped.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <string>
#include <vector>

#include "core/calendar/ics/ics_reader.hpp"
#include "tests/calendar/time_zone.hpp"

using namespace vrk;

namespace {

// The few libical calls the comparison needs, looked up by name.
class Libical {
public:
    Libical() {
        handle_ = dlopen("libical.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        ok_ = find(parse, "icalparser_parse_string") && find(free, "icalcomponent_free") &&
              find(first, "icalcomponent_get_first_component") && find(next, "icalcomponent_get_next_component") &&
              find(uid, "icalcomponent_get_uid") && find(summary, "icalcomponent_get_summary") &&
              find(location, "icalcomponent_get_location") && find(description, "icalcomponent_get_description") &&
              find(sequence, "icalcomponent_get_sequence") && find(dtstart, "icalcomponent_get_dtstart") &&
              find(dtend, "icalcomponent_get_dtend") && find(as_timet, "icaltime_as_timet_with_zone");
    }
    ~Libical() {
        if (handle_) dlclose(handle_);
    }
    bool ok() const { return ok_; }

    decltype(&icalparser_parse_string) parse = nullptr;
    decltype(&icalcomponent_free) free = nullptr;
    decltype(&icalcomponent_get_first_component) first = nullptr;
    decltype(&icalcomponent_get_next_component) next = nullptr;
    decltype(&icalcomponent_get_uid) uid = nullptr;
    decltype(&icalcomponent_get_summary) summary = nullptr;
    decltype(&icalcomponent_get_location) location = nullptr;
    decltype(&icalcomponent_get_description) description = nullptr;
    decltype(&icalcomponent_get_sequence) sequence = nullptr;
    decltype(&icalcomponent_get_dtstart) dtstart = nullptr;
    decltype(&icalcomponent_get_dtend) dtend = nullptr;
    decltype(&icaltime_as_timet_with_zone) as_timet = nullptr;

private:
    template <class F>
    bool find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(handle_, name));
        return f != nullptr;
    }
    void* handle_ = nullptr;
    bool ok_ = false;
};

std::string text_or_empty(const char* s) { return s ? s : ""; }

// The fields both readers agree on by design, one line per event.
std::vector<std::string> libical_reading(const Libical& ical, const std::string& text) {
    std::vector<std::string> out;
    icalcomponent* root = ical.parse(text.c_str());
    if (!root) return out;
    for (icalcomponent* e = ical.first(root, ICAL_VEVENT_COMPONENT); e; e = ical.next(root, ICAL_VEVENT_COMPONENT)) {
        const icaltimetype start = ical.dtstart(e);
        const icaltimetype end = ical.dtend(e);
        out.push_back(text_or_empty(ical.uid(e)) + "|" + text_or_empty(ical.summary(e)) + "|" +
                      text_or_empty(ical.location(e)) + "|" + text_or_empty(ical.description(e)) + "|" +
                      std::to_string(ical.sequence(e)) + "|" + std::to_string(ical.as_timet(start, start.zone)) +
                      "|" + std::to_string(ical.as_timet(end, end.zone)));
    }
    ical.free(root);
    return out;
}

std::vector<std::string> our_reading(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& e : calendar::parse_ics(text))
        out.push_back(e.uid + "|" + e.summary + "|" + e.location + "|" + e.description + "|" +
                      std::to_string(e.sequence) + "|" + std::to_string(e.start) + "|" + std::to_string(e.end));
    return out;
}

TEST(LibicalOracle, SameEventsFromTheSameTexts) {
    Libical ical;
    if (!ical.ok()) GTEST_SKIP() << "libical.so.3 is not installed";
    // Dates are read in the computer's zone by us and as UTC by libical.
    test::ProcessTimeZone utc("UTC");

    const std::string moscow_zone =
        "BEGIN:VTIMEZONE\r\nTZID:Russian Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const std::vector<std::string> texts = {
        // Folded lines, escapes and Cyrillic text.
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:fold-1\r\n"
        "SUMMARY:Совещание по бюджету\\, этап\r\n  второй\r\nLOCATION:Зал\\; этаж 3\r\n"
        "DESCRIPTION:Строка один\\nСтрока два\\\\конец\r\nDTSTART:20240115T070000Z\r\n"
        "DTEND:20240115T083000Z\r\nSEQUENCE:4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        // A Windows zone name with its VTIMEZONE, which libical reads and we resolve by name.
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + moscow_zone +
            "BEGIN:VEVENT\r\nUID:win-1\r\nSUMMARY:Планёрка\r\nDTSTART;TZID=Russian Standard Time:20240301T093000\r\n"
            "DTEND;TZID=Russian Standard Time:20240301T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        // IANA zones across a clock change, two events, an all-day date.
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:iana-1\r\nSUMMARY:Berlin\r\n"
        "DTSTART;TZID=Europe/Berlin:20240710T100000\r\nDTEND;TZID=America/New_York:20240710T060000\r\n"
        "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:day-1\r\nSUMMARY:Отпуск\r\nDTSTART;VALUE=DATE:20240801\r\n"
        "DTEND;VALUE=DATE:20240815\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
    };
    for (const auto& text : texts) {
        const auto ours = our_reading(text);
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, libical_reading(ical, text)) << text;
    }
}

// Times that a clock change skips or repeats. RFC 5545 (section 3.3.5) reads
// a skipped time with the offset before the change, so it moves forward by the
// gap, and a repeated one as its first occurrence. libical 3.0 does neither (it
// reads 02:30 of the skipped hour as 01:30 and the repeated 02:30 as the later
// one), so it is the oracle only for the ends, which lie outside the changes.
// The zone comes once by its IANA name and once as a Windows name whose rules
// only the calendar's own VTIMEZONE gives libical.
TEST(LibicalOracle, ClockChangesAsRfc5545ReadsThem) {
    Libical ical;
    if (!ical.ok()) GTEST_SKIP() << "libical.so.3 is not installed";
    test::ProcessTimeZone utc("UTC");

    const std::string berlin_rules =
        "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const auto calendar = [](const std::string& zones, const std::string& tzid) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zones + "BEGIN:VEVENT\r\nUID:spring\r\nSUMMARY:s\r\n" +
               "DTSTART;TZID=" + tzid + ":20240331T023000\r\nDTEND;TZID=" + tzid + ":20240331T040000\r\n" +
               "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:autumn\r\nSUMMARY:a\r\nDTSTART;TZID=" + tzid +
               ":20241027T023000\r\nDTEND;TZID=" + tzid + ":20241027T033000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // 02:30 on 31 March is 03:30 CEST; 02:30 on 27 October is first 02:30 CEST.
    const std::int64_t rfc_starts[] = {1711848600, 1729989000};
    for (const auto& text : {calendar("", "Europe/Berlin"), calendar(berlin_rules, "W. Europe Standard Time")}) {
        const auto events = calendar::parse_ics(text);
        ASSERT_EQ(events.size(), 2u) << text;
        icalcomponent* root = ical.parse(text.c_str());
        ASSERT_NE(root, nullptr);
        std::size_t i = 0;
        for (icalcomponent* e = ical.first(root, ICAL_VEVENT_COMPONENT); e && i < events.size();
             e = ical.next(root, ICAL_VEVENT_COMPONENT), ++i) {
            const icaltimetype end = ical.dtend(e);
            EXPECT_EQ(events[i].end, ical.as_timet(end, end.zone)) << events[i].uid << "\n" << text;
            EXPECT_EQ(events[i].start, rfc_starts[i]) << events[i].uid << "\n" << text;
        }
        EXPECT_EQ(i, 2u);
        ical.free(root);
    }
}

}  // namespace
