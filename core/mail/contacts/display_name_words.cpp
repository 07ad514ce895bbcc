/*
 * Turns a display name into words that can be compared. The name is split at white space, each
 * piece is trimmed to its outermost letters and lower-cased, and short results are dropped. The
 * trimming and the letter count share one letter test, so both agree on what a letter is.
 */
#include "core/mail/contacts/display_name_words.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/mail/parse/white_space_words.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// The piece from its first letter to its last; empty when it has none.
std::string_view letter_span(std::string_view piece) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    const auto size = static_cast<int32_t>(piece.size());
    int32_t first = -1, last_end = 0;
    // U8_NEXT moves i past a whole character, so the loop has no step of its own. Malformed bytes
    // give a negative c and never count as letters.
    for (int32_t i = 0; i < size;) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (c >= 0 && is_name_letter(static_cast<char32_t>(c))) {
            if (first < 0) first = at;
            // Takes the offset after the letter, so multi-byte letters stay whole. For "(o'neil),"
            // first is 1 and last_end is 7, giving "o'neil" with its inner apostrophe.
            last_end = i;
        }
    }
    if (first < 0) return {};
    return piece.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last_end - first));
}

}  // namespace

bool is_name_letter(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // The upper bound keeps the cast to the signed UChar32 from going negative.
    return c >= 0xAA && c <= 0x10FFFF && u_isUAlphabetic(static_cast<UChar32>(c));
}

std::size_t count_name_letters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto size = static_cast<int32_t>(text.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < size;) {
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (c >= 0 && is_name_letter(static_cast<char32_t>(c))) ++count;
    }
    return count;
}

std::vector<std::string> display_name_words(std::string_view name) {
    std::vector<std::string> words;
    for (std::string_view piece : split_at_white_space(name)) {
        const std::string_view span = letter_span(piece);
        if (span.empty()) continue;
        std::string word = text::to_lower(span);
        // Inner punctuation counts towards the length: "A.B." becomes "a.b" and stays, while "Li"
        // is dropped.
        if (text::char_count(word) >= 3) words.push_back(std::move(word));
    }
    return words;
}

}  // namespace vrk::mail
