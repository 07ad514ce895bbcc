/*
 * Folds, trims, cuts, checks and converts UTF-8 text. Case changes of non-ASCII text go through
 * ICU's UTF-16 strings, while the trimming, cutting and counting functions step over the bytes
 * with next_char, which gives a negative value for a malformed sequence. The functions that return
 * views point into the caller's text, which must outlive them. Validation has a decoder of its
 * own, because it must report where and how a sequence breaks. Offsets passed to ICU are 32-bit,
 * so lengths must fit in int32_t.
 */
#include "core/text/unicode.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/text/ascii_case.hpp"

namespace vrk::text {
namespace {

std::string to_utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Decodes the code point at `i`, advancing `i`; malformed bytes give a negative value.
UChar32 next_char(std::string_view s, int32_t& i) {
    UChar32 c;
    // U8_NEXT moves `i` on by at least one byte even for malformed input, which is what lets the
    // loops below end. It reads a byte at once, so `i` must be below the size.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c;
}

}  // namespace

std::string to_lower(std::string_view s) {
    // Addresses, header words and most subjects are plain ASCII, where the
    // root locale's rule lowers A–Z and nothing else; ICU's round trip
    // through UTF-16 costs far more than the text.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return ascii_lower(s);
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps the result the same on every machine; a Turkish locale, for one, would
    // lower "I" to a dotless letter.
    u.toLower(icu::Locale::getRoot());
    return to_utf8(u);
}

std::string to_upper(std::string_view s) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toUpper(icu::Locale::getRoot());
    return to_utf8(u);
}

// Only the first character goes through ICU; the rest is appended as bytes. Full case mapping can
// lengthen it: "ßa" gives "SSa".
std::string upper_first(std::string_view s) {
    if (s.empty()) return {};
    int32_t end = 0;
    next_char(s, end);
    auto first = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), end));
    first.toUpper(icu::Locale::getRoot());
    return to_utf8(first) + std::string(s.substr(static_cast<size_t>(end)));
}

std::string_view trim_start(std::string_view s) {
    int32_t i = 0;
    while (i < static_cast<int32_t>(s.size())) {
        int32_t at = i;
        UChar32 c = next_char(s, i);
        // A malformed sequence counts as text, so trimming stops before it. The sign test keeps
        // the negative value away from the ICU property lookup.
        if (c < 0 || !u_isUWhiteSpace(c)) return s.substr(static_cast<size_t>(at));
    }
    return {};
}

// Reads forward from the start, as next_char decodes only in that direction. In "a b  " `keep`
// moves to 1 and then 3, and the two last spaces leave it there; a text of white space alone
// leaves it at 0 and gives an empty view.
std::string_view trim_end(std::string_view s) {
    int32_t keep = 0;  // end of the last non-space character
    int32_t i = 0;
    while (i < static_cast<int32_t>(s.size())) {
        UChar32 c = next_char(s, i);
        if (c < 0 || !u_isUWhiteSpace(c)) keep = i;
    }
    return s.substr(0, static_cast<size_t>(keep));
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string remove_white_space(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    int32_t i = 0;
    while (i < static_cast<int32_t>(s.size())) {
        const int32_t at = i;
        const UChar32 c = next_char(s, i);
        // Copies the original bytes rather than re-encoding the character, so malformed sequences
        // stay in the text.
        if (c < 0 || !u_isUWhiteSpace(c)) out.append(s.substr(static_cast<size_t>(at), static_cast<size_t>(i - at)));
    }
    return out;
}

std::vector<std::string_view> white_space_pieces(std::string_view s) {
    std::vector<std::string_view> pieces;
    int32_t start = -1;  // start of the piece being read, or -1 between pieces
    int32_t i = 0;
    while (i < static_cast<int32_t>(s.size())) {
        const int32_t at = i;
        const UChar32 c = next_char(s, i);
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (!space && start < 0) start = at;
        // White space closes a piece only if one is open, so a run of spaces makes no empty
        // pieces: " ab  c" gives "ab" from offsets 1 to 3, then "c".
        if (space && start >= 0) {
            pieces.push_back(s.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
            start = -1;
        }
    }
    // The last piece has no white space after it to close it.
    if (start >= 0) pieces.push_back(s.substr(static_cast<size_t>(start)));
    return pieces;
}

// The cut falls between characters: two characters of "ёлка" are 4 bytes. A malformed sequence
// counts as one character, as in char_count, and a count beyond the end gives the whole text.
std::string_view prefix_chars(std::string_view s, std::size_t count) {
    int32_t i = 0;
    for (std::size_t n = 0; n < count && i < static_cast<int32_t>(s.size()); ++n) next_char(s, i);
    return s.substr(0, static_cast<size_t>(i));
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    int32_t i = 0;
    while (i < static_cast<int32_t>(s.size())) {
        next_char(s, i);
        ++n;
    }
    return n;
}

std::string repair_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // A replacement takes three bytes and may stand for a single one, so the result can outgrow
    // the input; the extra 16 bytes cover a few of these before the string has to reallocate.
    out.reserve(bytes.size() + 16);
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size())) {
        const int32_t at = i;
        if (next_char(bytes, i) < 0) out += "\xEF\xBF\xBD";
        else out.append(bytes.substr(static_cast<size_t>(at), static_cast<size_t>(i - at)));
    }
    return out;
}

// Walks sequence by sequence: the first byte fixes the length, then each following byte is checked
// against its range. It stops at the first fault, and `error` is left untouched when the text is
// valid.
bool is_valid_utf8(std::string_view s, std::string* error) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = b[i];
        // Length 0 marks a byte that cannot start a sequence: a continuation byte, 0xC0 or 0xC1
        // (which only overlong forms use), or anything from 0xF5 up, beyond U+10FFFF.
        size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                   : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (len == 0) {
            if (error) *error = "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
            return false;
        }
        size_t good = 1;  // bytes of this sequence that are valid so far
        for (; good < len && i + good < n; ++good) {
            unsigned char t = b[i + good];
            unsigned char lo = 0x80, hi = 0xBF;
            // Only the second byte has narrower ranges. They shut out overlong forms after 0xE0
            // and 0xF0, surrogates after 0xED, and values above U+10FFFF after 0xF4.
            if (good == 1 && c == 0xE0) lo = 0xA0;
            if (good == 1 && c == 0xED) hi = 0x9F;
            if (good == 1 && c == 0xF0) lo = 0x90;
            if (good == 1 && c == 0xF4) hi = 0x8F;
            if (t < lo || t > hi) break;
        }
        if (good < len) {
            // Running out of text is told apart from a wrong byte: "a" followed by 0xE2 0x82 is
            // incomplete from index 1, while with a "z" after them it is an invalid sequence of 2
            // bytes from index 1.
            if (i + good >= n) {
                if (error) *error = "incomplete utf-8 byte sequence from index " + std::to_string(i);
            } else if (error) {
                *error = "invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " +
                         std::to_string(i);
            }
            return false;
        }
        i += len;
    }
    return true;
}

// The first byte carries the length mark and the top bits, each later byte six more: U+0436
// becomes 0xD0 0xB6. The value is not checked, so callers must pass a valid code point.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string code_points(std::string_view s) {
    std::u32string out;
    // The byte count is an upper limit on the number of characters, so the loop never reallocates.
    out.reserve(s.size());
    int32_t i = 0;
    while (i < static_cast<int32_t>(s.size())) {
        const UChar32 c = next_char(s, i);
        // One entry for each step of next_char, so positions here agree with char_count and
        // prefix_chars even in malformed text.
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string utf8_of(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

}  // namespace vrk::text
