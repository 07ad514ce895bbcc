// Small splitters for contact data: the components of a vCard organisation
// value and the keyword tokens by which the store's contact rebuild indexes
// people. Reading whole vCards and choosing contacts is elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

// The components of a raw vCard value split at ";" ("Ромашка;Отдел продаж"),
// each unescaped and trimmed; components empty after that are dropped.
std::vector<std::string> vcard_components(std::string_view raw_value);

// Words split at white space, stripped of non-letters at both ends,
// lower-cased; only words of at least 3 characters. Letters inside a word,
// digits included, stay.
std::vector<std::string> keyword_tokens(std::string_view text);

}  // namespace vrk::mail
