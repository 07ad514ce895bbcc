// SHA-256 of a text in lower-case hex: stable names derived from values that
// cannot serve as names themselves (a cache key, a file name). Not for secrets:
// what a digest guards is its user's business.
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view text);

}  // namespace vrk::text
