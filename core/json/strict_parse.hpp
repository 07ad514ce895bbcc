// Strict JSON reading for the program's records: a key given twice is an error,
// nesting is limited to 128 levels, and integers stay apart from fractions.
// The parsed value keeps object keys in ascending byte order.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::json {

using Value = nlohmann::json;

inline constexpr int kMaxNesting = 128;

// Parses one JSON document; white space may surround it, nothing else may follow.
// Failures are CoreError::Json with the reader's message.
Result<Value> parse_strict(std::string_view text);

}  // namespace vrk::json
