/*
 * Joins the prefix terms of a text with single spaces; no terms give an empty string.
 */
#include "core/mail/letters/fts_terms.hpp"

#include "core/text/words.hpp"

namespace vrk::mail {

std::string fts_terms(std::string_view text) {
    std::string out;
    for (const auto& term : text::fts_prefix_terms(text)) {
        if (!out.empty()) out.push_back(' ');
        out += term;
    }
    return out;
}

}  // namespace vrk::mail
