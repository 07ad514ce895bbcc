/*
 * Two independent splitters turn contact text into lists of strings. One cuts a vCard value at
 * semicolons and cleans each piece; the other cuts at white space and reduces each word to a
 * lower-case token. Both keep source order and repeats, and hold no state between calls.
 */
#include "core/mail/parse/contact_words.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/mail/parse/white_space_words.hpp"
#include "core/text/replace.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// vCard escapes, replaced one kind after another in the reader's order: line
// breaks become blanks (an organisation name is one line).
std::string vcard_unescape(std::string_view value) {
    std::string s = text::replace_all(value, "\\n", " ");
    s = text::replace_all(s, "\\N", " ");
    s = text::replace_all(s, "\\,", ",");
    s = text::replace_all(s, "\\;", ";");
    s = text::replace_all(s, "\\\\", "\\");
    return std::string(text::trim(s));
}

// U8_NEXT yields a negative value for ill-formed bytes, so these count as non-letters.
bool alphabetic(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

// The word without the non-alphabetic characters at both of its ends.
std::string_view strip_non_letters(std::string_view word) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    const auto size = static_cast<int32_t>(word.size());
    int32_t first = -1;
    int32_t end = 0;
    for (int32_t i = 0; i < size;) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        if (alphabetic(c)) {
            if (first < 0) first = at;
            // By now i is past the character, so end is exclusive. For "«Ромашка»," first is 2 and
            // end is 16, both in bytes, and the cuts never split a character.
            end = i;
        }
    }
    if (first < 0) return {};
    return word.substr(first, end - first);
}

}  // namespace

std::vector<std::string> vcard_components(std::string_view raw_value) {
    std::vector<std::string> components;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = raw_value.find(';', start);
        std::string piece = vcard_unescape(raw_value.substr(start, cut == std::string_view::npos ? cut : cut - start));
        if (!piece.empty()) components.push_back(std::move(piece));
        // The last piece is handled before returning, so a value without ";" gives one component,
        // "A;;B" gives two and an empty value gives none.
        if (cut == std::string_view::npos) return components;
        start = cut + 1;
    }
}

std::vector<std::string> keyword_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    for (std::string_view word : split_at_white_space(text)) {
        std::string token = text::to_lower(strip_non_letters(word));
        // The length is taken after stripping and in characters, not bytes: "ООО" stays, while
        // "(ИП)" shrinks to two letters and is dropped, as is "2024", which strips to nothing.
        if (text::char_count(token) >= 3) tokens.push_back(std::move(token));
    }
    return tokens;
}

}  // namespace vrk::mail
