// Word splitting over UTF-8 text with ICU's character properties. Malformed bytes
// separate words like punctuation does; they never end up inside a word.
#include "core/text/words.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "core/text/unicode.hpp"

namespace vrk::text {
namespace {

// The words a search request is full of that say nothing about the letters sought.
constexpr std::array<std::string_view, 11> kSearchStopWords = {
    "всех", "когда", "какой", "какие", "найди", "нужно",
    "покажи", "письма", "письмо", "который", "которые",
};

// Works on a 32-bit copy of the position, the type ICU's own offsets have, and writes it back. It
// moves on by at least one byte, so the scans in advance always end.
UChar32 next_char(std::string_view s, std::size_t& i) {
    auto at = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, static_cast<int32_t>(s.size()), c);
    i = static_cast<std::size_t>(at);
    return c;
}

bool belongs_to_token(UChar32 c, WordRule rule) {
    if (c < 0) return false;
    if (rule == WordRule::AddressTokens && (c == '@' || c == '.')) return true;
    return is_word_char(static_cast<char32_t>(c));
}

// The minimum is never below 1. advance relies on that to reject the run of length 0 it finds when
// only separators are left at the end of the text.
std::size_t min_length(WordRule rule) {
    switch (rule) {
        case WordRule::AtLeast3:
        case WordRule::Prefixes5: return 3;
        case WordRule::NameKey:
        case WordRule::AddressTokens: return 2;
        case WordRule::SearchStems: return 4;
        default: return 1;
    }
}

// What the rule yields for a candidate that passed the length test, or nothing.
std::optional<std::string> yield(std::string_view word, std::size_t length, WordRule rule) {
    switch (rule) {
        case WordRule::Prefixes5: return std::string(prefix_chars(word, 5));
        case WordRule::Folded:
        case WordRule::NameKey: return fold(word);
        // Under this rule a word holds letters and digits only, so it cannot contain a quote that
        // would need escaping.
        case WordRule::FtsPrefix: return "\"" + std::string(word) + "\"*";
        case WordRule::SearchStems:
            // The word is compared as it stands, so a capitalised form does not match the
            // lower-case list.
            if (std::find(kSearchStopWords.begin(), kSearchStopWords.end(), word) != kSearchStopWords.end())
                return std::nullopt;
            // Cuts up to three characters off the end, where Russian words inflect, but keeps at
            // least four: 9 characters leave 6, 5 leave 4. min_length lets through nothing shorter
            // than 4 here, so the subtraction cannot wrap.
            return std::string(prefix_chars(word, std::max<std::size_t>(4, length - 3)));
        default: return std::string(word);
    }
}

}  // namespace

// Letters are told by the Alphabetic property, numbers by their category, so "²" and Roman numeral
// signs count as well as plain digits. An underscore or a hyphen does not and splits a word.
bool is_word_char(char32_t c) {
    auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(u)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

// Lower-casing first turns Ё into ё, so one replacement covers both: "Счёт" gives "счет". Both
// letters take two bytes, so the text keeps its length while the search goes on after each
// replacement.
std::string fold(std::string_view s) {
    std::string lower = to_lower(s);
    static constexpr std::string_view kYo = "ё", kYe = "е";
    for (std::size_t at = lower.find(kYo); at != std::string::npos; at = lower.find(kYo, at + kYe.size()))
        lower.replace(at, kYo.size(), kYe);
    return lower;
}

// Moves to the next word the rule accepts, going on from where the last one ended. Runs that are
// too short, or for which yield gives nothing, are passed over within the same call.
void Words::iterator::advance() {
    const std::size_t needed = min_length(rule_);
    auto belongs_at = [&](std::size_t& next) { return belongs_to_token(next_char(text_, next), rule_); };
    while (at_ < text_.size()) {
        // belongs_at moves `next` past the character it tests, and `at_` follows only when the
        // character is a separator. The first character of a word is thus tested but not consumed.
        for (std::size_t next = at_; at_ < text_.size() && !belongs_at(next); next = at_) at_ = next;
        const std::size_t start = at_;
        std::size_t length = 0;
        for (std::size_t next = at_; at_ < text_.size() && belongs_at(next); next = at_) {
            at_ = next;
            // Counts characters while `at_` counts bytes; the minimum lengths would be wrong for
            // Cyrillic if measured in bytes.
            ++length;
        }
        if (length < needed) continue;
        if (auto word = yield(text_.substr(start, at_ - start), length, rule_)) {
            word_ = std::move(*word);
            return;
        }
    }
    done_ = true;
    word_.clear();
}

std::vector<std::string> Words::collect() const {
    std::vector<std::string> out;
    for (const auto& w : *this) out.push_back(w);
    return out;
}

// Returns the first participant in list order that fits, not the best one. Names are folded here
// but the query words are not, so callers must pass them already folded.
std::optional<NamedParticipant> find_named_participant(const std::vector<std::string>& participants,
                                                       const std::vector<std::string>& query_words) {
    if (query_words.empty()) return std::nullopt;
    for (std::size_t i = 0; i < participants.size(); ++i) {
        const std::string folded = fold(participants[i]);
        const std::vector<std::string> name_words = split_words_min3(folded).collect();
        if (name_words.empty()) continue;
        std::size_t common = 0;
        for (const auto& q : query_words)
            if (std::find(name_words.begin(), name_words.end(), q) != name_words.end()) ++common;
        // One shared word is enough only when the query or the name has no other: "иван" alone
        // finds "Иван Петров", but "иван" with "отчет" does not, as only one of two words on each
        // side agrees.
        if (common >= 2 || (common == 1 && (query_words.size() == 1 || name_words.size() == 1)))
            return NamedParticipant{i, participants[i]};
    }
    return std::nullopt;
}

}  // namespace vrk::text
