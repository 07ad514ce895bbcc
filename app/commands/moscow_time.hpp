// Times as the user reads them in texts: Moscow time, the fixed offset UTC+3
// with no daylight saving, written "%d.%m.%Y %H:%M"; the evening deadline of a
// day; and whether a time lies within the last three days.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vrk::commands {

inline constexpr std::int32_t kMoscowOffset = 10'800;

// "01.01.1970 03:00" for Unix time 0.
std::string format_msk_datetime(std::int64_t unix_seconds);

// An instant together with the offset it is shown in.
struct OffsetInstant {
    std::int64_t unix_seconds = 0;
    std::int32_t offset_seconds = 0;
    bool operator==(const OffsetInstant&) const = default;
};

// 18:00 local time of the day at the offset (seconds east of UTC); nothing for
// no day or an invalid one.
std::optional<OffsetInstant> evening_deadline(std::optional<std::chrono::year_month_day> day,
                                              std::int32_t offset_seconds);

// Given and not earlier than three days (259,200 s) before now; later times,
// future ones included, also count.
bool within_last_three_days(std::optional<std::int64_t> unix_seconds, std::int64_t now);
bool within_last_three_days(std::optional<std::int64_t> unix_seconds);

}  // namespace vrk::commands
