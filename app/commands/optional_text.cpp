/*
 * Turns optional command texts into what the bodies can use, keeping no state: each text comes in
 * by value and leaves as a new or moved string.
 */
#include "app/commands/optional_text.hpp"

#include "core/text/unicode.hpp"

namespace vrk::commands {

std::optional<std::string> trim_option_string(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    return std::string(text::trim(*text));
}

std::optional<std::string> nonempty_string(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> nonblank_string(std::optional<std::string> text) {
    // The trimmed form only decides: " a " comes back with its spaces.
    if (text && text::trim(*text).empty()) return std::nullopt;
    return text;
}

std::string text_or_fallback(std::optional<std::string> text, const std::string& fallback) {
    return text ? std::move(*text) : fallback;
}

}  // namespace vrk::commands
