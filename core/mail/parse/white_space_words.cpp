/*
 * Walks UTF-8 text one code point at a time and hands out each run between white space as a view,
 * so the text must outlive the words. The vector form runs the callback form with a callback that
 * never stops it.
 */
#include "core/mail/parse/white_space_words.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vrk::mail {

void for_each_white_space_word(std::string_view text, const std::function<bool(std::string_view)>& take) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto size = static_cast<int32_t>(text.size());
    int32_t word_start = -1;
    for (int32_t i = 0; i < size;) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, size, c);
        // U8_NEXT gives a negative value for a malformed sequence, which therefore counts as part
        // of a word.
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (space && word_start >= 0) {
            if (!take(text.substr(word_start, at - word_start))) return;
            word_start = -1;
        } else if (!space && word_start < 0) {
            word_start = at;
        }
    }
    // A word that reaches the end of the text has no space after it to close it.
    if (word_start >= 0) take(text.substr(word_start));
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    for_each_white_space_word(text, [&](std::string_view word) {
        words.push_back(word);
        return true;
    });
    return words;
}

}  // namespace vrk::mail
