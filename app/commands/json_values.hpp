// Reading loosely typed JSON that arrives inside other data (model tool
// arguments, stored profile texts): a whole signed number, or one JSON value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/strict_parse.hpp"

namespace vrk::commands {

// A JSON integer within the signed 64-bit range; a fraction, an exponent, a
// larger integer, any other kind or no value gives nothing.
std::optional<std::int64_t> json_value_as_i64(const std::optional<json::Value>& value);

// The text read as exactly one JSON value, white space allowed around it;
// invalid JSON, trailing characters or no text give nothing.
std::optional<json::Value> parse_json_text(const std::optional<std::string>& text);

}  // namespace vrk::commands
