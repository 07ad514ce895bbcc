// Now as Unix time, read from the system clock: the one place the wall clock is
// read for stored times, file names and identifiers. Code that tests pin to a
// moment takes `now` as a parameter (or a clock hook) and calls this only as
// its default.
#pragma once

#include <cstdint>

namespace vrk::time {

// Whole seconds since 1970-01-01 00:00:00 UTC. Never below 0: a clock set
// before 1970 would otherwise put negative times into markers kept unsigned
// and into file names.
std::int64_t unix_seconds_now();

// Whole milliseconds since 1970-01-01 00:00:00 UTC, never below 0 either.
std::int64_t unix_ms_now();

}  // namespace vrk::time
