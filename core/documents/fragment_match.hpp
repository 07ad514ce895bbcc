// Where a fragment quoted by a model lies in a paragraph's text: exactly, or
// with letter case, white space, quotation marks, dashes and ё evened out.
// Positions are characters (code points) of the unchanged paragraph text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vrk::documents {

struct FragmentRange {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
    bool operator==(const FragmentRange&) const = default;
};

// An empty fragment is found at the end of the text; none when not found.
std::optional<FragmentRange> locate_fragment(std::string_view text, std::string_view fragment);

}  // namespace vrk::documents
