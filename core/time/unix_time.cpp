/*
 * Reads the system clock and cuts the time since the epoch to whole units, dropping the fraction:
 * 1.9 seconds gives 1.
 */
#include "core/time/unix_time.hpp"

#include <algorithm>
#include <chrono>

namespace vrk::time {

std::int64_t unix_seconds_now() {
    using namespace std::chrono;
    return std::max<std::int64_t>(0, duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::int64_t unix_ms_now() {
    using namespace std::chrono;
    return std::max<std::int64_t>(0, duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace vrk::time
