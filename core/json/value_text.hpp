// The lenient reading of one answer value as text, for model answers whose
// fields may come as a string or as a number: a number gives its decimal
// text, a string itself without surrounding white space, anything else (or
// nothing) the empty text. The strict record readers are record_reader.hpp.
#pragma once

#include <string>

#include "core/json/strict_parse.hpp"

namespace vrk::json {

std::string json_value_text(const Value* value);

}  // namespace vrk::json
