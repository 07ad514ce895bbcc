// The words meeting letters use for a recurrence rule.
#include <gtest/gtest.h>

#include "core/calendar/recurrence_words.hpp"

namespace {

// Compares the whole phrase recurrence_label returns, leading comma included, because the caller's
// sentence continues with it. A missing or impossible UNTIL date, such as 20260231, loses only the
// date and leaves the frequency words. When UNTIL appears twice, the first one counts.
TEST(RecurrenceWords, FrequencyAndUntilDate) {
    const struct {
        const char* rule;
        const char* words;
    } cases[] = {
        {"", ""},
        {"FREQ=YEARLY", ", повторяется"},
        {"freq=daily;byday=mo,tu,we,th,fr", ", по будням"},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA", ", по будням"},
        {"FREQ=DAILY", ", каждый день"},
        {"FREQ=WEEKLY;INTERVAL=20", ", раз в две недели"},
        {"FREQ=WEEKLY;UNTIL=20261231T235959Z", ", каждую неделю до 31.12.2026"},
        {"FREQ=MONTHLY;UNTIL=soon", ", каждый месяц"},
        {"FREQ=MONTHLY;UNTIL=20260231", ", каждый месяц"},
        {"FREQ=MONTHLY;UNTIL=2026", ", каждый месяц"},
        {"FREQ=MONTHLY;UNTIL=20270101;UNTIL=20280101", ", каждый месяц до 01.01.2027"},
    };
    for (const auto& c : cases) EXPECT_EQ(vrk::calendar::recurrence_label(c.rule), c.words) << c.rule;
}

}  // namespace
