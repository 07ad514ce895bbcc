// A moment written in UTC as "2026-12-18T10:48:14Z", the form revision marks
// in documents carry. Local times for the user are local_time_text.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::time {

std::string utc_timestamp_at(std::int64_t unix_seconds);

// Now, read from the system clock.
std::string utc_timestamp();

}  // namespace vrk::time
