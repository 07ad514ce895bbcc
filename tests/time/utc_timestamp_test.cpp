// Moments written in UTC for revision marks, whatever the machine's zone.
#include "core/time/utc_timestamp.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/local_time.hpp"

namespace vrk::time {
namespace {

// Vladivostok lies hours ahead of UTC, so a formatter that read the local zone would give another
// hour, and here another date or time, for every case.
TEST(UtcTimestamp, WritesUtcWhateverTheLocalZone) {
    setenv("TZ", "Asia/Vladivostok", 1);
    platform::reload_time_zone();
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1797590894, "2026-12-18T10:48:14Z"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(utc_timestamp_at(seconds), text);
    EXPECT_TRUE(
        std::regex_match(utc_timestamp(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // TZ belongs to the whole process. Without taking it out and reloading the zone, later tests
    // in the same run would still work in Vladivostok time.
    unsetenv("TZ");
    platform::reload_time_zone();
}

}  // namespace
}  // namespace vrk::time
