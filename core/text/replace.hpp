// Literal text substitution, for templates and escapes whose markers are plain
// strings (no pattern syntax to get wrong), and the joining of texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrk::text {

// Each occurrence of `from`, left to right, becomes `to`; what `to` brings in
// is not looked at again. An empty `from` changes nothing.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// The parts with `separator` between each two of them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace vrk::text
