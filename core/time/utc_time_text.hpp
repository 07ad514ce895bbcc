// Moments written in UTC, whatever the machine's zone: the dates of tracked
// changes in documents and the "today" of prompts that count in UTC. Local
// time is local_time_text.hpp.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::time {

// strftime's `format` over the moment in UTC; empty when it cannot be written.
std::string utc_time_text(std::int64_t unix_seconds, const char* format);

// "2026-12-18T10:48:14Z": whole seconds, as tracked changes carry their date.
std::string utc_timestamp(std::int64_t unix_seconds);

}  // namespace vrk::time
