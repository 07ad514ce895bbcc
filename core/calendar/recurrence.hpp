// The occurrences of a recurring event in a time range, from its RRULE (FREQ,
// INTERVAL, COUNT, UNTIL, BYDAY, BYMONTHDAY) and its excluded dates, counted in
// days of Moscow time (UTC+03:00, no daylight saving). Which events recur and
// which stored rows override an occurrence is the listing's business.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/calendar/event.hpp"

namespace vrk::calendar {

// (start, end) of each occurrence with start < to and end > from, ascending,
// each as long as the series itself. An occurrence less than 60 seconds from
// an excluded date is left out but still counts towards COUNT. At most 3000
// periods of the rule are looked at; a rule that cannot be read gives nothing.
std::vector<std::pair<std::int64_t, std::int64_t>> expand_rrule(const Event& event, std::int64_t from,
                                                                std::int64_t to);

}  // namespace vrk::calendar
