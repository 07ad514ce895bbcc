// How well a stored name answers a free-text query for a person: whole-word
// matches count more than beginnings, and a name made of exactly the query's
// words, in any order, earns the largest bonus. Preparing the query and ranking
// the candidates are the name index's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrk::persons {

struct NameMatch {
    int score = 0;
    bool all_matched = false;  // every token matched some word of the name
    bool operator==(const NameMatch&) const = default;
};

// `tokens` are the query's folded pieces of at least 2 characters; `query_key`
// is its name_key, or empty. Per token the best word counts: 4 for the word
// itself, 3 for a word it begins, 2 for a word that begins with its first 4
// characters (tokens of 4 or more); then, when every token matched, 15 more if
// the name's key is the query's, else 5.
NameMatch name_match_score(const std::vector<std::string>& tokens, std::string_view query_key, std::string_view name);

// Whether `text` (a To or Cc field, say) holds one of the user's names or
// addresses, compared in lower case; empty entries match nothing.
bool names_match_closure(const std::vector<std::string>& names, std::string_view text);

// The stems of a name: its lower-cased words of 3 characters or more, each cut
// to its first 5, in order and with repeats. Two names sharing stems are
// probably one person's ("Лесник" and "Лесника" share "лесни").
std::vector<std::string> name_stems(std::string_view name);

// The order-independent key of a name, by the name callers of the index know it.
std::string person_display_name(std::string_view name);

}  // namespace vrk::persons
