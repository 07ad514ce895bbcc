/*
 * Finds a quoted fragment in a text in two passes: an exact byte search, then a comparison of
 * folded copies. Each folded character remembers the position it came from, so a match in the
 * folded text can be reported as a range of the original. Both passes return the first occurrence.
 */
#include "core/documents/fragment_match.hpp"

#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "core/text/unicode.hpp"

namespace vrk::documents {
namespace {

struct FoldedChar {
    char32_t c;
    std::size_t at;  // position of the source character
};

// A model quotes with other quotation marks, dashes, spacing, case and е for ё
// than the document has; folding evens these out character by character.
std::vector<FoldedChar> fold(const std::u32string& text) {
    std::vector<FoldedChar> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        char32_t f;
        switch (c) {
            case U'\t':
            case U'\n':
            case U' ':
            case U'\u00A0':
                // A run of blanks folds to one space that keeps the position of the first: "a  B"
                // becomes a at 0, space at 1, b at 3.
                if (!out.empty() && out.back().c == U' ') continue;
                f = U' ';
                break;
            case U'"':
            case U'\u00AB':
            case U'\u00BB':
            case U'\u201C':
            case U'\u201D':
            case U'\u201E':
                f = U'"';
                break;
            case U'\u2011':
            case U'\u2013':
            case U'\u2014':
                f = U'-';
                break;
            case U'\u0401':
            case U'\u0451':
                f = U'\u0435';
                break;
            default:
                // This mapping is one code point to one, so only collapsed blanks make the folded
                // text shorter.
                f = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
        }
        out.push_back({f, i});
    }
    return out;
}

}  // namespace

std::optional<FragmentRange> locate_fragment(std::string_view text, std::string_view fragment) {
    if (fragment.empty()) {
        const std::size_t n = text::char_count(text);
        return FragmentRange{n, n};
    }
    if (const std::size_t found = text.find(fragment); found != std::string_view::npos) {
        // The search yields a byte offset, while callers count characters: "x" in "né x" is at
        // byte 4 but character 3.
        const std::size_t start = text::char_count(text.substr(0, found));
        return FragmentRange{start, start + text::char_count(fragment)};
    }
    const std::vector<FoldedChar> hay = fold(text::code_points(text));
    std::vector<FoldedChar> needle = fold(text::code_points(fragment));
    // Spaces around a quote are the model's, not the document's.
    std::size_t first = 0, last = needle.size();
    while (first < last && u_isUWhiteSpace(static_cast<UChar32>(needle[first].c))) ++first;
    while (last > first && u_isUWhiteSpace(static_cast<UChar32>(needle[last - 1].c))) --last;
    const std::size_t m = last - first;
    // A fragment of blanks alone has nothing left to compare after trimming; the size check also
    // spares a loop that could not match.
    if (m == 0 || m > hay.size()) return std::nullopt;
    for (std::size_t j = 0; j + m <= hay.size(); ++j) {
        std::size_t k = 0;
        while (k < m && hay[j + k].c == needle[first + k].c) ++k;
        // The end comes from the last matched character's source position, not from start + m: "a
        // b" in "a  B c" gives 0 to 4, covering both spaces. Adding 1 suffices because the trimmed
        // needle never ends in a collapsed blank.
        if (k == m) return FragmentRange{hay[j].at, hay[j + m - 1].at + 1};
    }
    return std::nullopt;
}

}  // namespace vrk::documents
