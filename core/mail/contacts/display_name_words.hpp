// The words of a person's display name as the name tests compare them: each
// white-space piece cut to the span between its first and last letter and
// lower-cased, short pieces dropped. Splitting letter text into words is
// core/text/words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::mail {

// A letter as names and plain words count it: an ASCII letter, or a character
// from U+00AA upward with the Unicode Alphabetic property.
bool is_name_letter(char32_t c);

// How many such letters the text holds.
std::size_t count_name_letters(std::string_view text);

// The words of at least 3 characters, in the order written (repeats kept).
std::vector<std::string> display_name_words(std::string_view name);

}  // namespace vrk::mail
