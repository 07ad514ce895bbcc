/*
 * Scores a stored name against the words of a query, with a few smaller name helpers beside it.
 * name_match_score splits the name into folded words, adds up the best word_score of each token
 * and then a bonus if none went unmatched. Words are compared as they stand, so the tokens must
 * come folded the same way.
 */
#include "core/persons/name_match.hpp"

#include <algorithm>

#include "core/persons/person_name_scan.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::persons {
namespace {

// The strongest case is tried first: the token "иванов" scores 4 on "иванов", 3 on "иванова" and 2
// on "иваныч", which shares only "иван".
int word_score(std::string_view token, std::string_view word) {
    if (word == token) return 4;
    if (word.starts_with(token)) return 3;
    if (text::char_count(token) >= 4 && word.starts_with(text::prefix_chars(token, 4))) return 2;
    return 0;
}

}  // namespace

NameMatch name_match_score(const std::vector<std::string>& tokens, std::string_view query_key, std::string_view name) {
    const std::vector<std::string> words = text::split_words_folded(name).collect();
    NameMatch match;
    // Without this an empty query would pass as fully matched and earn the bonus.
    bool every_token = !tokens.empty() && !words.empty();
    for (const auto& token : tokens) {
        int best = 0;
        for (const auto& word : words) best = std::max(best, word_score(token, word));
        match.score += best;
        if (best == 0) every_token = false;
    }
    match.all_matched = every_token;
    // The tokens "анна" and "петрова" with their key score 4 + 4 + 15 = 23 on "Петрова Анна", but
    // 4 + 4 + 5 = 13 on "Анна Петрова Юрьевна".
    if (every_token) match.score += !query_key.empty() && name_key(name) == query_key ? 15 : 5;
    return match;
}

bool names_match_closure(const std::vector<std::string>& names, std::string_view text) {
    const std::string lower = text::to_lower(text);
    for (const auto& name : names)
        if (!name.empty() && lower.find(text::to_lower(name)) != std::string::npos) return true;
    return false;
}

std::string person_display_name(std::string_view name) { return name_key(name); }

std::vector<std::string> name_stems(std::string_view name) { return text::word_prefixes5(text::to_lower(name)).collect(); }

}  // namespace vrk::persons
