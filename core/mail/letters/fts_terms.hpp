// The full-text match expression of a letter search: every word of the request as
// a quoted prefix term, joined by spaces (which the full-text index reads as AND).
// The index folds case itself, so the words are passed as written.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// The empty text when the request holds no letter or digit: then there is nothing
// to search for, and callers skip the full-text condition.
std::string fts_terms(std::string_view text);

}  // namespace vrk::mail
