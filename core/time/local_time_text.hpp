// A moment written in the computer's own time zone, as the user reads the
// clock on the wall. Fixed-offset days are local_day.hpp; Moscow time for
// meeting letters is the command layer's.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::time {

// The moment through strftime `format` in the local zone; "" for a moment the
// calendar cannot show.
std::string local_time_text(std::int64_t unix_seconds, const char* format);

}  // namespace vrk::time
