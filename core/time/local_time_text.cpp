/*
 * Breaks a Unix second into local calendar fields, then has strftime write them into a fixed
 * buffer.
 */
#include "core/time/local_time_text.hpp"

#include <ctime>

namespace vrk::time {

std::string local_time_text(std::int64_t unix_seconds, const char* format) {
    const auto at = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (!localtime_r(&at, &local)) return {};
    char out[64];
    // Text longer than 63 bytes yields 0, hence an empty string.
    const std::size_t n = std::strftime(out, sizeof out, format, &local);
    return std::string(out, n);
}

}  // namespace vrk::time
