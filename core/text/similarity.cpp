// Words here are the maximal runs of letters and digits (core/text/words);
// everything else separates. Nothing folds ё into е: "счёт" and "счет" differ.
#include "core/text/similarity.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::text {
namespace {

constexpr std::size_t kKeyChars = 80;
// Lengths are counted in characters, not bytes. A word of 4 passes this minimum and is shorter
// than the stem length, so it stays whole as its own stem.
constexpr std::size_t kMinStemWordChars = 4;
constexpr std::size_t kStemChars = 5;
constexpr std::size_t kMinNameChars = 3;
constexpr double kOverlapShare = 0.6;
constexpr double kNearSameShare = 0.8;

// The first character of the text, or a negative value for an empty text or a
// malformed first byte.
UChar32 first_char(std::string_view s) {
    if (s.empty()) return -1;
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c;
}

// A set holds a stem once, so each lookup adds 0 or 1 and the result is the same whichever set is
// walked.
std::size_t common_count(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::size_t common = 0;
    for (const auto& stem : a) common += b.count(stem);
    return common;
}

// Takes the text in its original case, because the capital letter is the only sign of a name; the
// names are lower-cased only on entry to the set, so "ИВАН" and "Иван" count as one.
std::set<std::string> name_set(std::string_view text) {
    std::set<std::string> names;
    // The first piece is dropped whatever it is: the text's first word, or the
    // empty piece before a leading separator (then no word is dropped).
    const UChar32 first = first_char(text);
    bool drop_first = first >= 0 && is_word_char(static_cast<char32_t>(first));
    for (const auto& word : split_words_all(text)) {
        if (drop_first) {
            drop_first = false;
            continue;
        }
        const UChar32 initial = first_char(word);
        if (char_count(word) >= kMinNameChars && initial >= 0 && u_hasBinaryProperty(initial, UCHAR_UPPERCASE))
            names.insert(to_lower(word));
    }
    return names;
}

// Filters the lower-cased text down to its word characters. The limit counts characters kept, not
// those read, so punctuation and spaces use up none of it.
std::string letters_and_digits(std::string_view text, std::size_t limit) {
    const std::string lowered = to_lower(text);
    std::string key;
    std::size_t kept = 0;
    const auto size = static_cast<int32_t>(lowered.size());
    int32_t i = 0;
    while (i < size && kept < limit) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(lowered.data()), i, size, c);
        // The sign test comes first: a malformed sequence is negative and must not be cast to a
        // character. U8_NEXT has already moved `i`, so skipping it still makes progress.
        if (c < 0 || !is_word_char(static_cast<char32_t>(c))) continue;
        key.append(lowered, static_cast<std::size_t>(at), static_cast<std::size_t>(i - at));
        ++kept;
    }
    return key;
}

}  // namespace

std::string alnum_lower(std::string_view text) {
    return letters_and_digits(text, std::string::npos);
}

std::string alnum_key(std::string_view text) {
    return letters_and_digits(text, kKeyChars);
}

bool same_key(std::string_view a, std::string_view b) {
    const std::string key = alnum_key(a);
    // Testing one key for emptiness is enough, as equality then rules out an empty second key.
    // Without the test, two texts of pure punctuation would count as the same.
    return !key.empty() && key == alnum_key(b);
}

std::set<std::string> word_set(std::string_view text) {
    std::set<std::string> stems;
    const std::string lowered = to_lower(text);
    // The set merges words that share a stem: "встреча" and "встречи" both give "встре" and count
    // once in the shares below.
    for (const auto& word : split_words_all(lowered))
        if (char_count(word) >= kMinStemWordChars) stems.emplace(prefix_chars(word, kStemChars));
    return stems;
}

bool word_overlap(std::string_view a, std::string_view b) {
    const auto first = word_set(a);
    const auto second = word_set(b);
    // This also keeps the division below from having a zero divisor.
    if (first.empty() || second.empty()) return false;
    const auto smaller = std::min(first.size(), second.size());
    // Dividing by the smaller set lets a short text match a longer one that contains it: with 3
    // and 6 stems, 2 shared give 2 / 3 = 0.67 and pass.
    return static_cast<double>(common_count(first, second)) / static_cast<double>(smaller) >= kOverlapShare;
}

bool titles_match(std::string_view a, std::string_view b) {
    // The first test serves titles with no word long enough for a stem: "1:1" and "1-1" both
    // become "11", while their stem sets are empty.
    return alnum_lower(a) == alnum_lower(b) || word_overlap(a, b);
}

bool near_same_words(std::string_view a, std::string_view b) {
    const auto first = word_set(a);
    const auto second = word_set(b);
    if (first.empty() || second.empty()) return false;
    // The larger set makes this stricter than word_overlap, since extra words on either side lower
    // the share: 4 of 5 passes at exactly 0.8, 3 of 4 fails at 0.75.
    const auto larger = std::max(first.size(), second.size());
    return static_cast<double>(common_count(first, second)) / static_cast<double>(larger) >= kNearSameShare;
}

bool names_differ(std::string_view a, std::string_view b) {
    const auto first = name_set(a);
    const auto second = name_set(b);
    // Whole sets are compared, so one extra name is enough: {иван} and {иван, пётр} differ.
    return !first.empty() && !second.empty() && first != second;
}

}  // namespace vrk::text
