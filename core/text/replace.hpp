// Literal text substitution, for templates and escapes whose markers are plain
// strings (no pattern syntax to get wrong).
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {

// Each occurrence of `from`, left to right, becomes `to`; what `to` brings in
// is not looked at again. An empty `from` changes nothing.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

}  // namespace vrk::text
