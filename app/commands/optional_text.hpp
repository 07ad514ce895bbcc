// Which optional texts from the front end count as given: the rules commands
// of many subsystems share for trimming, empty and blank texts. Blank means
// empty after trimming Unicode white space.
#pragma once

#include <optional>
#include <string>

namespace vrk::commands {

// Trimmed at both ends; a blank text becomes empty but stays given.
std::optional<std::string> trim_option_string(std::optional<std::string> text);

// An empty text counts as not given; any other passes unchanged.
std::optional<std::string> nonempty_string(std::optional<std::string> text);

// A blank text counts as not given; any other passes unchanged, not trimmed.
std::optional<std::string> nonblank_string(std::optional<std::string> text);

// The text when given, else the fallback.
std::string text_or_fallback(std::optional<std::string> text, const std::string& fallback);

}  // namespace vrk::commands
