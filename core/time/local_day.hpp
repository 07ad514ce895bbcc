// Days as a user at a fixed offset from UTC counts them: the number of a
// moment's local day and the first second of such a day. Zones with daylight
// saving are not handled here; callers that need them use the calendar code.
#pragma once

#include <cstdint>

namespace vrk::time {

inline constexpr std::int64_t kDaySeconds = 86'400;

// Days since 1970-01-01 at `offset_seconds` east of UTC; moments before 1970
// fall on negative days, not on day 0.
constexpr std::int64_t local_day(std::int64_t unix_seconds, std::int32_t offset_seconds) {
    const std::int64_t shifted = unix_seconds + offset_seconds;
    return shifted / kDaySeconds - (shifted % kDaySeconds < 0 ? 1 : 0);
}

// The Unix second at which that local day begins.
constexpr std::int64_t local_day_start(std::int64_t day, std::int32_t offset_seconds) {
    return day * kDaySeconds - offset_seconds;
}

}  // namespace vrk::time
