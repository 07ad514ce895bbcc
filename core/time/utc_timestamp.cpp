/*
 * Writes a given or the current Unix second as UTC text, the current one passing through the same
 * formatter.
 */
#include "core/time/utc_timestamp.hpp"

#include <ctime>

#include "core/time/unix_time.hpp"

namespace vrk::time {

std::string utc_timestamp_at(std::int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    // A four-digit year needs 20 characters and the terminator.
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

std::string utc_timestamp() {
    return utc_timestamp_at(unix_seconds_now());
}

}  // namespace vrk::time
