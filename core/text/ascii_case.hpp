// Case-insensitive comparison in ASCII only, for protocol words and addresses
// (header names, URL schemes, e-mail addresses) where peers vary the case of
// Latin letters and nothing else. Unicode case folding is text::to_lower.
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {

// The letters A–Z lowered; every other byte as it is.
char ascii_lower(char c);
std::string ascii_lower(std::string_view s);

// The letters a–z raised; every other byte as it is.
std::string ascii_upper(std::string_view s);

// Equal when the texts differ at most in the case of the letters A–Z; every
// other byte must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vrk::text
