#include "app/commands/match_key.hpp"

#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::commands {

std::string text_match_key(std::string_view text) {
    const std::string lower = text::to_lower(text);
    std::string key;
    // The words are the runs of letters and digits; together they are the key.
    for (const auto& word : text::split_words_all(lower)) key += word;
    return key;
}

}  // namespace vrk::commands
