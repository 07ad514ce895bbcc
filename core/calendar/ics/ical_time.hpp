// Dates and date-times of iCalendar values (DTSTART, DTEND, EXDATE,
// RECURRENCE-ID) as instants: a date alone is midnight of the computer's own
// zone, a trailing Z is UTC, any other time is local to its TZID (Moscow time
// without one). Zone names are resolved in zone_names.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/calendar/ics/content_lines.hpp"

namespace vrk::calendar {

struct IcalTime {
    std::int64_t at = 0;  // Unix seconds
    bool date_only = false;
    bool operator==(const IcalTime&) const = default;
};

// Only the basic forms YYYYMMDD and YYYYMMDDTHHMMSS[Z] are read; anything
// else and a date whose local midnight does not exist give nothing. A local
// time that occurs twice is the earlier instant; one in an hour that the clocks
// skip moves forward by the length of the skip (02:30 → 03:30).
std::optional<IcalTime> parse_ical_time(std::string_view value, const IcalParams& params);

}  // namespace vrk::calendar
