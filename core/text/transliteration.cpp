/*
 * Spells lower-case Russian letters in Latin by a table lookup. The text overload finds those
 * letters among the UTF-8 bytes and hands each to the single-character overload; the remaining
 * bytes are copied unchanged, malformed ones included.
 */
#include "core/text/transliteration.hpp"

#include <array>

#include "core/text/unicode.hpp"

namespace vrk::text {

namespace {

// а … я in alphabet order (without ё, which is U+0451).
constexpr std::array<std::string_view, 32> kLatin = {
    "a", "b", "v", "g", "d",  "e",  "zh", "z",   "i", "i", "k", "l",  "m", "n",  "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "sch", "", "y", "", "e", "yu", "ya",
};

}  // namespace

std::string transliterate_ru(char32_t c) {
    // The table index is the distance from а: ж is U+0436, so 0x436 - 0x430 = 6 gives "zh". The
    // table must keep its 32 entries in alphabet order, the empty ones too.
    if (c >= U'а' && c <= U'я') return std::string(kLatin[c - U'а']);
    if (c == U'ё') return "e";
    std::string out;
    append_utf8(out, c);
    return out;
}

std::string transliterate_ru(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Russian letters are two-byte sequences; everything else passes through as bytes.
        if ((byte == 0xD0 || byte == 0xD1) && i + 1 < text.size() && (text[i + 1] & 0xC0) == 0x80) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // Five bits come from the first byte and six from the second: 0xD0 0xB6 gives 0x400 |
            // 0x36 = 0x436, ж.
            const char32_t c = ((byte & 0x1F) << 6) | (next & 0x3F);
            if ((c >= U'а' && c <= U'я') || c == U'ё') {
                out += transliterate_ru(c);
                i += 2;
                continue;
            }
        }
        // A two-byte character that is not mapped, such as a capital, comes through here in two
        // rounds; its second byte is below 0xC0, so it cannot be taken for a first byte.
        out += text[i++];
    }
    return out;
}

}  // namespace vrk::text
