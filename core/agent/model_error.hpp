// Turns the failure text of a language-model request into the one Russian
// sentence the user sees: what went wrong, which provider, and the HTTP code.
// Used by CoreError's model variant; it never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk {

std::string describe_model_error(std::string_view raw);

// The error message inside a JSON error body embedded in the text, if any.
std::optional<std::string> json_error_message(std::string_view text);

}  // namespace vrk
