// Reading the arguments a model wrote for one of the assistant's tools. Models
// write numbers as text and texts as numbers; each reader says what it takes,
// and anything else counts as absent. Arguments that are no JSON object make
// every argument absent. What a tool does with them is the tool's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/strict_parse.hpp"

namespace vrk::agent {

// The trimmed string under `key`; "" when absent or no string.
std::string text_arg(const json::Value& args, std::string_view key);

// The "limit" of a letter search: a non-negative integer, at most 20; 10 otherwise.
std::int64_t search_limit_arg(const json::Value& args);

// A whole number in the signed 64-bit range under `key`; texts and fractions
// count as absent.
std::optional<std::int64_t> integer_arg(const json::Value& args, std::string_view key);

// "days" defaulted and clamped to the tool's range.
std::int64_t days_arg(const json::Value& args, std::int64_t fallback, std::int64_t least, std::int64_t most);

// "message_id" as a number or as "#123"; 0, which names no letter, otherwise.
std::int64_t message_id_arg(const json::Value& args);

// "inbox" or "sent" when written exactly so (spaces aside).
std::optional<std::string> folder_arg(const json::Value& args);

// The "name" of `find_contact`.
std::string contact_name_arg(const json::Value& args);

}  // namespace vrk::agent
