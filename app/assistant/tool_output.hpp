// What the assistant's tools share in their outputs: the compact JSON text the
// model reads, and the letter item of the letter lists. The tools themselves
// are mail_tools and planner_tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/strict_parse.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::assistant {

// No white space, keys in ascending order, other scripts as they are; bytes
// that are no UTF-8 become U+FFFD rather than failing the tool.
std::string compact_json(const json::Value& value);

// Moscow time "%d.%m.%Y %H:%M"; null for no time.
json::Value time_value(std::optional<std::int64_t> unix_seconds);

// {"date", "from", "id", "snippet", "subject"} with `from` as given.
json::Value letter_item(const mail::MessageSummary& letter, std::string from);

}  // namespace vrk::assistant
