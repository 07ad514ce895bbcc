/*
 * Extracts text from RTF in one pass over the bytes, with no tree. The state is the brace depth
 * and a skip flag with the depth at which skipping began; braces are counted even while skipping,
 * since that is how the end of a skipped group is found. Each branch of the loop consumes its
 * whole construct before the next one is looked at.
 */
#include "core/documents/rtf_text.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/text/unicode.hpp"

namespace vrk::documents {
namespace {

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The two bytes of a "\'hh" escape as a number; a leading "+" is accepted.
std::optional<unsigned> escape_byte(char first, char second) {
    if (first == '+') return hex_digit(second);
    const auto high = hex_digit(first);
    const auto low = hex_digit(second);
    if (!high || !low) return std::nullopt;
    return *high * 16 + *low;
}

// Windows-1251 for the letters and the punctuation Russian texts use; any
// other upper half byte reads as a space.
char32_t cp1251(unsigned b) {
    if (b < 0x80) return b;
    // The Cyrillic block runs parallel to Unicode from here: 0xC0 becomes U+0410 and 0xFF becomes
    // U+044F.
    if (b >= 0xC0) return 0x0350 + b;
    switch (b) {
        case 0xA8:
            return U'Ё';
        case 0xB8:
            return U'ё';
        case 0x93:
            return U'\u201C';
        case 0x94:
            return U'\u201D';
        case 0x96:
            return U'\u2013';
        case 0x97:
            return U'\u2014';
        case 0xAB:
            return U'«';
        case 0xBB:
            return U'»';
        case 0xB9:
            return U'№';
        default:
            return U' ';
    }
}

bool continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The whole UTF-8 character at `at`.
std::size_t char_length(std::string_view s, std::size_t at) {
    // `at` must lie inside `s`, as the first byte is counted without a look.
    std::size_t end = at + 1;
    while (end < s.size() && continuation_byte(s[end])) ++end;
    return end - at;
}

constexpr std::array<std::string_view, 5> kSkippedGroups = {"fonttbl", "colortbl", "stylesheet",
                                                            "info", "pict"};

}  // namespace

std::string rtf_text(std::string_view bytes) {
    // Repair comes first, because the steps over continuation bytes below rely on well-formed
    // UTF-8.
    const std::string source = text::repair_utf8(bytes);
    const std::string_view s = source;
    std::string out;
    std::size_t depth = 0;
    bool skipping = false;
    std::size_t skip_depth = 0;

    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '{') {
            ++depth;
            // The test for `skipping` keeps a nested group from overwriting skip_depth, which
            // would end the outer skip too early.
            if (!skipping && s.substr(i + 1, 2) == "\\*") {
                skipping = true;
                skip_depth = depth;
            }
            ++i;
        } else if (c == '}') {
            // Compared before the depth is lowered. In "{\rtf1{\fonttbl{\f0 Arial;}}Hi}" skipping
            // starts at depth 2; the brace closing depth 3 leaves it on, the next one ends it, and
            // "Hi" is kept.
            if (skipping && depth == skip_depth) skipping = false;
            // A stray closing brace must not wrap the unsigned depth.
            if (depth > 0) --depth;
            ++i;
        } else if (c == '\n' || c == '\r') {
            // Raw line breaks only fold the source; breaks in the text come from control words.
            ++i;
        } else if (c != '\\') {
            // Copying single bytes keeps multi-byte characters whole, as none of their bytes
            // equals a brace, a backslash or a line break.
            if (!skipping) out += c;
            ++i;
        } else if (i + 1 == s.size()) {
            break;
        } else if (s[i + 1] == '\'' && i + 3 < s.size()) {
            const auto b = escape_byte(s[i + 2], s[i + 3]);
            if (b && !skipping) text::append_utf8(out, cp1251(*b));
            i += 4;
            // The two bytes may have cut a character in half.
            while (i < s.size() && continuation_byte(s[i])) ++i;
        } else if (ascii_letter(s[i + 1])) {
            std::size_t end = i + 1;
            while (end < s.size() && ascii_letter(s[end])) ++end;
            // The word is taken before its numeric parameter is passed over, so "\fs24" compares
            // as "fs".
            const std::string_view word = s.substr(i + 1, end - i - 1);
            while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '-')) ++end;
            // One space after a control word is its delimiter and is dropped; a second one is
            // text.
            if (end < s.size() && s[end] == ' ') ++end;
            i = end;
            // The position has already moved past the word, so the loop cannot stall here.
            if (skipping) continue;
            if (word == "par" || word == "row" || word == "line") {
                out += '\n';
            } else if (word == "tab" || word == "cell") {
                out += '\t';
            } else if (std::ranges::find(kSkippedGroups, word) != kSkippedGroups.end()) {
                skipping = true;
                // The word stands inside the group it names, so the current depth is the one whose
                // closing brace ends the skip.
                skip_depth = depth;
            }
        } else {
            // What is left are control symbols. Escaped backslashes and braces give the character
            // itself; others are dropped as whole characters, so no half of one reaches the
            // output.
            const std::size_t length = char_length(s, i + 1);
            const char symbol = s[i + 1];
            if (!skipping && length == 1 && (symbol == '\\' || symbol == '{' || symbol == '}'))
                out += symbol;
            i += 1 + length;
        }
    }
    return out;
}

}  // namespace vrk::documents
