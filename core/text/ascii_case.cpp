/*
 * Changes case by plain arithmetic on the ASCII letter ranges, without the locale. UTF-8 text
 * beyond ASCII passes through untouched, and lengths never change.
 */
#include "core/text/ascii_case.hpp"

#include <algorithm>

namespace vrk::text {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Texts of different length compare unequal; neither is copied.
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace vrk::text
