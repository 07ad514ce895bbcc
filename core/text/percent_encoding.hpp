// Percent-encoding of URL parts (RFC 3986): queries we build for lookups, and
// the paths and form values that reach us in URLs.
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// "%XX" back to its byte; a "%" not followed by two hex digits stays as it is.
// With `plus_is_space` (form values), "+" reads as a space.
std::string percent_decode(std::string_view text, bool plus_is_space = false);

}  // namespace vrk::text
