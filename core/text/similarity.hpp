// Whether two short texts (proposal titles and quotes, event summaries, items of
// the attention list) speak of the same thing. Stateless and total: any two
// texts give an answer, and every two-text test is symmetric.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vrk::text {

// The lower-cased letters and digits of a text, all of them:
// "Встреча, 12:00!" gives "встреча1200".
std::string alnum_lower(std::string_view text);

// alnum_lower cut to its first 80 characters.
std::string alnum_key(std::string_view text);

// Whether both texts have the same non-empty alnum_key.
bool same_key(std::string_view a, std::string_view b);

// The stems of the words of at least 4 characters: each lower-cased word cut to
// its first 5 characters. Short words (prepositions, small numbers) never count.
std::set<std::string> word_set(std::string_view text);

// Whether at least 60 % of the smaller stem set is shared (no when either is empty).
bool word_overlap(std::string_view a, std::string_view b);

// Whether two meeting titles name the same meeting: the same alnum_lower, or
// overlapping words. Calendars and letters word one meeting slightly apart.
bool titles_match(std::string_view a, std::string_view b);

// Whether at least 80 % of the larger stem set is shared (no when either is empty).
bool near_same_words(std::string_view a, std::string_view b);

// Whether both texts name someone and the names differ. A name is a capitalised
// word of at least 3 characters other than the first word of the text; a text
// without names never differs.
bool names_differ(std::string_view a, std::string_view b);

}  // namespace vrk::text
