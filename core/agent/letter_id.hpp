// The letter id a model writes into a card or a tool's arguments: a JSON
// integer, or a text such as "#123". Reading the rest of those arguments is
// their readers' work.
#pragma once

#include <cstdint>
#include <optional>

#include "core/json/strict_parse.hpp"

namespace vrk::agent {

// A JSON integer in the signed 64-bit range; or a string that, after every
// leading "#", is a decimal integer with an optional sign that fits in 64 bits
// (no white space anywhere). Anything else gives nothing.
std::optional<std::int64_t> letter_id_value(const json::Value& value);

}  // namespace vrk::agent
