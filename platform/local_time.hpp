// The machine's time zone, as the calendar code needs it: the instant at which
// a calendar date begins locally. Stand-in for the Windows time-zone calls.
#pragma once

#include <cstdint>
#include <optional>

namespace vrk::platform {

// Unix seconds of 00:00:00 local time on the given date. When that local time
// occurs twice, the earlier instant; when it does not exist, nothing.
std::optional<std::int64_t> local_midnight(int year, unsigned month, unsigned day);

// Re-reads the time-zone setting of the process (TZ), for tests that change it.
void reload_time_zone();

}  // namespace vrk::platform
