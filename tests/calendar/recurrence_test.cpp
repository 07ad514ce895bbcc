// Occurrences of recurring events, counted in Moscow days: weekdays of a week,
// ordinal and last weekdays of a month, month ends and leap days, COUNT and
// UNTIL limits, excluded dates, the range's edges and rules that do not read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/calendar/recurrence.hpp"

using namespace vrk;

namespace {

using Occurrences = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Unix seconds of a wall-clock time in Moscow (UTC+03:00).
std::int64_t msk(int y, unsigned m, unsigned d, int h = 10, int mi = 0) {
    using namespace std::chrono;
    // Counts whole days from 1970-01-01 by the civil calendar, so the result does not depend on
    // the computer's time zone.
    const std::int64_t days = sys_days(year_month_day{year{y}, month{m}, day{d}}).time_since_epoch().count();
    // Moscow is three hours ahead, so 10,800 seconds come off: the default 10:00 on 1 January 2026
    // is 07:00 UTC, or 1767250800.
    return days * 86'400 + h * 3600 + mi * 60 - 10'800;
}

// Length is in seconds and sets the end of the first occurrence, from which the others are
// expected to take theirs. With the defaults a series runs from 10:00 to 11:00.
calendar::Event series(std::int64_t start, std::string rule, std::int64_t length = 3600) {
    calendar::Event e;
    e.uid = "s";
    e.start = start;
    e.end = start + length;
    e.rrule = std::move(rule);
    return e;
}

// Drops the ends, so the table below lists starts only; the lengths have a test of their own.
std::vector<std::int64_t> starts(const Occurrences& found) {
    std::vector<std::int64_t> out;
    for (const auto& o : found) out.push_back(o.first);
    return out;
}

TEST(Recurrence, RulesGiveTheirDaysAtTheSeriesTimeOfDay) {
    const struct {
        const char* what;
        std::int64_t start;
        // Reading is lenient in parts: a bad item in a list is dropped and the rest still works,
        // so of "+FR,X1MO,1ZZ, 1MO " only the first Monday remains. A rule without FREQ, or with
        // HOURLY, gives no occurrences at all, not even the first.
        const char* rule;
        // An occurrence is in when it ends after from and starts before to. With from at 10:30 the
        // one running 10:00 to 11:00 still counts, while one starting exactly at to does not.
        // COUNT is used up before the range is applied: of three days, a range from noon on the
        // 2nd leaves just the 3rd.
        std::int64_t from, to;
        // For UNTIL the evening hour matters: 22:00 in Moscow is 19:00 UTC, so 185959Z cuts off
        // the 10th by one second, while the bare date 20260110 lets it in. With the huge interval
        // only the first start is expected, as the next step must not overflow into a false date.
        std::vector<std::int64_t> expected;
    } cases[] = {
        // 2026-01-07 is a Wednesday: its week's Monday is before the series and does not count.
        {"weekdays of a week", msk(2026, 1, 7), "FREQ=WEEKLY;BYDAY=MO,WE,FR", msk(2026, 1, 1), msk(2026, 1, 14),
         {msk(2026, 1, 7), msk(2026, 1, 9), msk(2026, 1, 12)}},
        {"the last Friday", msk(2026, 1, 30), "FREQ=MONTHLY;BYDAY=-1FR", msk(2026, 1, 1), msk(2026, 4, 1),
         {msk(2026, 1, 30), msk(2026, 2, 27), msk(2026, 3, 27)}},
        {"the second Monday", msk(2026, 1, 12), "FREQ=MONTHLY;BYDAY=2MO", msk(2026, 1, 1), msk(2026, 3, 1),
         {msk(2026, 1, 12), msk(2026, 2, 9)}},
        {"the 31st skips short months", msk(2026, 1, 31), "FREQ=MONTHLY", msk(2026, 1, 1), msk(2026, 6, 1),
         {msk(2026, 1, 31), msk(2026, 3, 31), msk(2026, 5, 31)}},
        {"the last day of each month", msk(2026, 1, 31), "FREQ=MONTHLY;BYMONTHDAY=-1", msk(2026, 1, 1),
         msk(2026, 4, 1), {msk(2026, 1, 31), msk(2026, 2, 28), msk(2026, 3, 31)}},
        {"a leap day", msk(2024, 2, 29), "FREQ=YEARLY", msk(2024, 3, 1), msk(2029, 1, 1), {msk(2028, 2, 29)}},
        {"every other day, lower case", msk(2026, 1, 1), "freq=daily;interval=2", msk(2026, 1, 1),
         msk(2026, 1, 6), {msk(2026, 1, 1), msk(2026, 1, 3), msk(2026, 1, 5)}},
        {"an interval below one is one", msk(2026, 1, 1), "FREQ=DAILY;INTERVAL=-3", msk(2026, 1, 1),
         msk(2026, 1, 3), {msk(2026, 1, 1), msk(2026, 1, 2)}},
        {"COUNT counts from the first", msk(2026, 1, 1), "FREQ=DAILY;COUNT=3", msk(2026, 1, 2, 12),
         msk(2026, 2, 1), {msk(2026, 1, 3)}},
        {"COUNT=0", msk(2026, 1, 1), "FREQ=DAILY;COUNT=0", msk(2026, 1, 1), msk(2026, 2, 1), {}},
        {"UNTIL as a date includes that evening", msk(2026, 1, 9, 22), "FREQ=DAILY;UNTIL=20260110",
         msk(2026, 1, 1), msk(2026, 2, 1), {msk(2026, 1, 9, 22), msk(2026, 1, 10, 22)}},
        {"UNTIL a second before", msk(2026, 1, 9, 22), "FREQ=DAILY;UNTIL=20260110T185959Z", msk(2026, 1, 1),
         msk(2026, 2, 1), {msk(2026, 1, 9, 22)}},
        {"a year-old weekly series", msk(2025, 1, 6), "FREQ=WEEKLY", msk(2026, 1, 5), msk(2026, 1, 13),
         {msk(2026, 1, 5), msk(2026, 1, 12)}},
        {"started before the range, ends inside it", msk(2026, 1, 1), "FREQ=DAILY", msk(2026, 1, 1, 10, 30),
         msk(2026, 1, 2), {msk(2026, 1, 1)}},
        {"one starting at the range's end is out", msk(2026, 1, 1), "FREQ=DAILY", msk(2026, 1, 1),
         msk(2026, 1, 2), {msk(2026, 1, 1)}},
        {"unreadable weekdays are dropped", msk(2026, 1, 5), "FREQ=MONTHLY;BYDAY=+FR,X1MO,1ZZ, 1MO ", msk(2026, 1, 1),
         msk(2026, 3, 1), {msk(2026, 1, 5), msk(2026, 2, 2)}},
        {"unreadable month days are dropped", msk(2026, 1, 15), "FREQ=MONTHLY;BYMONTHDAY=15,x,32", msk(2026, 1, 1),
         msk(2026, 3, 1), {msk(2026, 1, 15), msk(2026, 2, 15)}},
        {"no FREQ", msk(2026, 1, 1), "INTERVAL=2", msk(2026, 1, 1), msk(2026, 2, 1), {}},
        {"an hourly rule", msk(2026, 1, 1), "FREQ=HOURLY", msk(2026, 1, 1), msk(2026, 2, 1), {}},
        {"a huge interval", msk(2026, 1, 1), "FREQ=YEARLY;INTERVAL=9223372036854775807", msk(2026, 1, 1),
         INT64_MAX, {msk(2026, 1, 1)}},
    };
    // EXPECT lets the loop go on after a failure, and the printed name tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(starts(calendar::expand_rrule(series(c.start, c.rule), c.from, c.to)), c.expected) << c.what;
}

TEST(Recurrence, ExcludedDatesAreMatchedWithinAMinuteAndOccurrencesKeepTheSeriesLength) {
    calendar::Event e = series(msk(2026, 1, 1), "FREQ=DAILY", 1800);
    // The first date is 30 seconds off and removes 2 January; the second is a full 60 seconds off
    // and leaves 3 January in place. The difference has to be less than a minute.
    e.exdates = {msk(2026, 1, 2) + 30, msk(2026, 1, 3) + 60};
    // 4 January is missing because the range ends exactly at its start. The 1,800 second length
    // shows that ends come from the series and not from a fixed hour.
    EXPECT_EQ(calendar::expand_rrule(e, msk(2026, 1, 1), msk(2026, 1, 4)),
              (Occurrences{{msk(2026, 1, 1), msk(2026, 1, 1) + 1800}, {msk(2026, 1, 3), msk(2026, 1, 3) + 1800}}));
}

TEST(Recurrence, AnOpenDailySeriesIsCheapFarFromItsStart) {
    // About 13,000 days lie between the start and the range, so a cap on steps counted from the
    // first occurrence would end the search before it reached 2026.
    const calendar::Event e = series(msk(1990, 1, 1), "FREQ=DAILY");
    EXPECT_EQ(starts(calendar::expand_rrule(e, msk(2026, 1, 1), msk(2026, 1, 2))),
              std::vector<std::int64_t>{msk(2026, 1, 1)});
}

}  // namespace
