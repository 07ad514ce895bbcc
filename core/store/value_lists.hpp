// Lists of values bound to one statement ("IN (?2, ?3)", or the rows of an
// INSERT): their length is rounded up to a power of two and the last value
// repeated, so that a connection compiles and keeps a handful of texts
// instead of one per length. Which repeats are harmless is the caller's.
#pragma once

#include <cstddef>
#include <string>

namespace vrk::store {

// The length a list of `count` values is padded to: the next power of two.
std::size_t padded_count(std::size_t count);

// "?first, ?first+1, …" for `count` numbered parameters.
std::string numbered_placeholders(int first, std::size_t count);

// `rows` groups of `columns` numbered parameters from `first` on:
// "(?first, …), (…)".
std::string numbered_rows(int first, std::size_t rows, std::size_t columns);

}  // namespace vrk::store
