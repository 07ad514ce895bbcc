// Strict JSON reading for the program's records: a key given twice is an error,
// nesting is limited to 128 levels, and integers stay apart from fractions.
// The parsed value keeps object keys in ascending byte order. Failures say where
// in the text they were found; reading records from the value is record_reader.hpp.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::json {

using Value = nlohmann::json;

inline constexpr int kMaxNesting = 128;

// Parses one JSON document; white space may surround it, nothing else may follow.
// Failures are CoreError::Json: the reader's message followed by
// " at line L column C" (lines from 1, columns in bytes from 1; column 0 is the
// line feed that ends the line before).
Result<Value> parse_strict(std::string_view text);

// " at line L column C" for the place just after `node`, a value inside `root`,
// which was parsed from `text`. A node that is not part of `root` is placed at
// the end of the whole document.
std::string place_of_value(std::string_view text, const Value& root, const Value* node);

}  // namespace vrk::json
