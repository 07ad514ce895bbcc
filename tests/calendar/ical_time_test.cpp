// Date-times of iCalendar values: the three forms, zone names (IANA, Windows,
// unknown), the hours that clock changes repeat (first occurrence) or skip
// (moved forward by the gap), and malformed values.
#include <gtest/gtest.h>

#include "core/calendar/ics/ical_time.hpp"
#include "core/calendar/ics/zone_names.hpp"
#include "tests/calendar/time_zone.hpp"

using namespace vrk;
using calendar::IcalParams;
using calendar::IcalTime;
using calendar::parse_ical_time;

namespace {

// 2024-01-15 07:00:00 UTC, which is 10:00 in Moscow. Most rows read the wall time 10:00 on this
// day, so an expected value is this number plus the hours by which the row's zone is behind
// Moscow: 2 for Berlin in winter, 3 for UTC, 8 for New York.
constexpr std::int64_t kJan15At07Utc = 1705302000;
// 00:00 UTC of the same day, 25200 seconds before the constant above. Date-only rows subtract the
// local zone's offset from it: midnight in Moscow comes 10800 seconds earlier.
constexpr std::int64_t kJan15MidnightUtc = 1705276800;

struct TimeCase {
    const char* name;
    const char* value;
    // An ordered list in which a name may repeat. The order matters: with TZID=UTC before
    // TZID=Europe/Berlin the result is 10:00 UTC.
    IcalParams params;
    // nullopt means the value must be refused as a whole. The second member of IcalTime is true
    // for a date without a time.
    std::optional<IcalTime> expected;
};

TEST(IcalTime, ReadsEachFormAndZone) {
    // The clock-change rows check exact instants. Berlin's 02:30 on 27 October 2024 happens twice,
    // and 1729989000 is 00:30 UTC, the one still on summer time. Its 02:30 on 31 March never
    // happens, and 1711848600 is 01:30 UTC, shown there as 03:30. A zone name that is not
    // recognised is no error: the time is then read as Moscow time.
    const TimeCase cases[] = {
        {"floating time is Moscow time", "20240115T100000", {}, IcalTime{kJan15At07Utc, false}},
        {"IANA zone", "20240115T100000", {{"TZID", "Europe/Berlin"}}, IcalTime{kJan15At07Utc + 7200, false}},
        {"Windows zone name", "20240115T100000", {{"TZID", "Eastern Standard Time"}},
         IcalTime{kJan15At07Utc + 8 * 3600, false}},
        {"Windows name for Moscow", "20240115T100000", {{"TZID", "Russian Standard Time"}},
         IcalTime{kJan15At07Utc, false}},
        {"trailing Z ignores TZID", "20240115T100000Z", {{"TZID", "Europe/Berlin"}},
         IcalTime{kJan15At07Utc + 3 * 3600, false}},
        {"zone names keep their case", "20240115T100000", {{"TZID", "europe/berlin"}}, IcalTime{kJan15At07Utc, false}},
        {"slashes around a name", "20240115T100000", {{"TZID", "/Europe/Berlin/"}},
         IcalTime{kJan15At07Utc + 7200, false}},
        {"a path before the name", "20240115T100000", {{"TZID", "/softwarestudio.org/Olson/Europe/Berlin"}},
         IcalTime{kJan15At07Utc, false}},
        {"unknown zone text", "20240115T100000", {{"TZID", "(UTC+01:00) Amsterdam, Berlin"}},
         IcalTime{kJan15At07Utc, false}},
        {"custom offset is no zone name", "20240115T100000", {{"TZID", "GMT+01:00"}}, IcalTime{kJan15At07Utc, false}},
        {"first TZID counts", "20240115T100000", {{"TZID", "UTC"}, {"TZID", "Europe/Berlin"}},
         IcalTime{kJan15At07Utc + 3 * 3600, false}},
        {"spaces around the value", "  20240115T100000Z ", {}, IcalTime{kJan15At07Utc + 3 * 3600, false}},
        {"repeated hour is the earlier one", "20241027T023000", {{"TZID", "Europe/Berlin"}},
         IcalTime{1729989000, false}},
        {"skipped hour moves forward by the gap", "20240331T023000", {{"TZID", "Europe/Berlin"}},
         IcalTime{1711848600, false}},
        {"skipped hour's first second", "20240331T020000", {{"TZID", "Europe/Berlin"}}, IcalTime{1711846800, false}},
        {"skipped hour west of UTC", "20240310T023000", {{"TZID", "America/New_York"}}, IcalTime{1710055800, false}},
        {"skipped hour of a Windows zone", "20240310T023000", {{"TZID", "Eastern Standard Time"}},
         IcalTime{1710055800, false}},
        {"repeated hour west of UTC", "20241103T013000", {{"TZID", "America/New_York"}},
         IcalTime{1730611800, false}},
        {"date with VALUE=date", "20240115", {{"VALUE", "date"}}, IcalTime{kJan15MidnightUtc - 10800, true}},
        {"eight digits are a date", "20240115", {}, IcalTime{kJan15MidnightUtc - 10800, true}},
        {"TZID on a date is not used", "20240115", {{"TZID", "America/New_York"}},
         IcalTime{kJan15MidnightUtc - 10800, true}},
        {"VALUE=DATE with a time", "20240115T100000", {{"VALUE", "DATE"}}, std::nullopt},
        {"only the first VALUE counts", "20240115T100000Z", {{"VALUE", "DATE-TIME"}, {"VALUE", "DATE"}},
         IcalTime{kJan15At07Utc + 3 * 3600, false}},
        {"fractional seconds", "20240115T100000.5Z", {}, std::nullopt},
        {"extended form", "2024-01-15T10:00:00Z", {}, std::nullopt},
        {"no such day", "20230229T100000", {}, std::nullopt},
        {"no such hour", "20240115T240000Z", {}, std::nullopt},
        {"empty", "", {}, std::nullopt},
        {"letters", "tomorrow", {}, std::nullopt},
    };
    // The date rows expect midnight in Moscow, so the process zone has to be set before the loop
    // parses anything. Without it their results would depend on the machine that runs the test.
    test::ProcessTimeZone moscow("Europe/Moscow");
    for (const auto& c : cases) EXPECT_EQ(parse_ical_time(c.value, c.params), c.expected) << c.name;
}

// The same eight digits give a different instant in each process zone: midnight in Berlin is 23:00
// UTC of the day before, hence the 3600 subtracted. Each zone object has a block of its own, so
// the first is gone before the second is made.
TEST(IcalTime, DateIsMidnightOfTheComputersZone) {
    {
        test::ProcessTimeZone berlin("Europe/Berlin");
        // The parentheses around the expected value are needed: the preprocessor does not treat
        // braces as grouping, so the comma inside them would give the macro a third argument.
        EXPECT_EQ(parse_ical_time("20240115", {}), (IcalTime{kJan15MidnightUtc - 3600, true}));
    }
    {
        test::ProcessTimeZone utc("UTC");
        EXPECT_EQ(parse_ical_time("20240115", {}), (IcalTime{kJan15MidnightUtc, true}));
    }
}

TEST(ZoneNames, WindowsNamesAndFallback) {
    EXPECT_EQ(calendar::zone_for_tzid("FLE Standard Time"), "Europe/Kiev");
    // A name that is already an IANA one comes back as it is, so callers can pass either kind.
    EXPECT_EQ(calendar::zone_for_tzid("Europe/Kiev"), "Europe/Kiev");
    EXPECT_EQ(calendar::zone_for_tzid("UTC"), "UTC");
    EXPECT_EQ(calendar::zone_for_tzid("russian standard time"), "Europe/Moscow");
    EXPECT_EQ(calendar::zone_for_tzid(""), "Europe/Moscow");
    // Slashes around a name are ignored, as the table above shows for /Europe/Berlin/. Here
    // nothing remains between them, and the result is the same as for an empty name.
    EXPECT_EQ(calendar::zone_for_tzid("///"), "Europe/Moscow");
}

}  // namespace
