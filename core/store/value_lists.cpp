/*
 * Writes numbered SQL parameters that run on without gaps: 2 rows of 3 columns from 2 give "(?2,
 * ?3, ?4), (?5, ?6, ?7)".
 */
#include "core/store/value_lists.hpp"

namespace vrk::store {

std::size_t padded_count(std::size_t count) {
    std::size_t padded = 1;
    while (padded < count) padded *= 2;
    // The loop alone would answer 1 for an empty list; 5 gives 8, and 8 stays 8.
    return count == 0 ? 0 : padded;
}

std::string numbered_placeholders(int first, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += "?" + std::to_string(first + static_cast<int>(i));
    }
    return out;
}

std::string numbered_rows(int first, std::size_t rows, std::size_t columns) {
    std::string out;
    for (std::size_t r = 0; r < rows; ++r) {
        if (r) out += ", ";
        out += "(" + numbered_placeholders(first + static_cast<int>(r * columns), columns) + ")";
    }
    return out;
}

}  // namespace vrk::store
