/*
 * Formats a Unix second through gmtime_r and strftime; utc_timestamp takes the same path with a
 * fixed format.
 */
#include "core/time/utc_time_text.hpp"

#include <ctime>

namespace vrk::time {

std::string utc_time_text(std::int64_t unix_seconds, const char* format) {
    const auto at = static_cast<std::time_t>(unix_seconds);
    std::tm utc{};
    if (!gmtime_r(&at, &utc)) return {};
    char out[64];
    // The terminator needs a byte too, so 64 or more characters give "".
    const std::size_t n = std::strftime(out, sizeof out, format, &utc);
    return std::string(out, n);
}

std::string utc_timestamp(std::int64_t unix_seconds) {
    return utc_time_text(unix_seconds, "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace vrk::time
