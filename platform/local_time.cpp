#include "platform/local_time.hpp"

#include <time.h>

#include <algorithm>
#include <vector>

namespace vrk::platform {
namespace {

// Offset of local time from UTC at instant t, in seconds.
std::optional<long> utc_offset_at(std::int64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm local {};
    if (!localtime_r(&tt, &local)) return std::nullopt;
    return local.tm_gmtoff;
}

}  // namespace

std::optional<std::int64_t> local_midnight(int year, unsigned month, unsigned day) {
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = static_cast<int>(month) - 1;
    utc.tm_mday = static_cast<int>(day);
    const std::int64_t utc_midnight = timegm(&utc);

    // Local midnight is the UTC midnight shifted back by the offset in force at
    // that moment. Offsets a day either side cover any transition near midnight;
    // a candidate counts only if it really reads as 00:00:00 on that date.
    std::vector<std::int64_t> found;
    for (std::int64_t probe : {utc_midnight - 86400, utc_midnight, utc_midnight + 86400}) {
        auto offset = utc_offset_at(probe);
        if (!offset) continue;
        std::int64_t candidate = utc_midnight - *offset;
        time_t tt = static_cast<time_t>(candidate);
        struct tm local {};
        if (!localtime_r(&tt, &local)) continue;
        if (local.tm_year == year - 1900 && local.tm_mon == utc.tm_mon && local.tm_mday == utc.tm_mday &&
            local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0)
            found.push_back(candidate);
    }
    if (found.empty()) return std::nullopt;
    return *std::min_element(found.begin(), found.end());
}

void reload_time_zone() { tzset(); }

}  // namespace vrk::platform
