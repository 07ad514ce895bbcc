// Splitting a text at Unicode white space (the White_Space property), the way
// the subject and keyword helpers of this folder see words. Unlike the word
// splitters of core/text, punctuation stays inside the pieces.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace vrk::mail {

// The non-empty runs between white-space characters, in order, as views of `text`.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// The same runs handed to `take` one by one until it answers false, for callers
// that need only the first words of a long text.
void for_each_white_space_word(std::string_view text, const std::function<bool(std::string_view)>& take);

}  // namespace vrk::mail
