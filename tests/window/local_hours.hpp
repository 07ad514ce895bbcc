// Times the calendar tests place meetings at: the page draws hours on the
// local clock, so a meeting "today at 11" must be 11 there.
#pragma once

#include <ctime>

namespace vrk::test {

// Today at `hour`:00 on the local clock, as Unix seconds.
inline std::time_t today_at_local(int hour) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace vrk::test
