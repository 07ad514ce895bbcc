/*
 * Looks in the server's error text for an option that the body still carries and applies the first
 * change that fits. Each change makes its own rule stop matching, so calling again with the same
 * error moves on to a later rule or returns false.
 */
#include "core/gateway/openai/body_options.hpp"

#include <string>

#include "core/text/unicode.hpp"

namespace vrk::gateway::openai {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Signed and unsigned values are compared apart, so a negative count stays below the limit instead
// of wrapping to a huge number.
bool above_limit(const json::Value& v, std::uint32_t limit) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() > limit;
    if (v.is_number_integer()) return v.get<std::int64_t>() > static_cast<std::int64_t>(limit);
    return false;  // fractions and non-numbers are the server's problem, not ours
}

}  // namespace

bool openai_body_options(json::Value& body, std::string_view error_text, std::uint32_t token_limit) {
    if (!body.is_object()) return false;
    const std::string lowered = text::to_lower(error_text);

    if (contains(lowered, "thinking") && body.contains("thinking")) {
        body.erase("thinking");
        return true;
    }
    // Newer models refuse "max_tokens" and name its replacement, case as sent.
    if (contains(error_text, "max_completion_tokens") && body.contains("max_tokens")) {
        // Moved out first, because the erase destroys the stored value.
        json::Value tokens = std::move(body["max_tokens"]);
        body.erase("max_tokens");
        body["max_completion_tokens"] = std::move(tokens);
        return true;
    }
    // With a limit of 1024, a count of 9024 becomes 1024; a count of 1024 or less is left and the
    // search goes on.
    for (const char* name : {"max_tokens", "max_completion_tokens"}) {
        if (contains(lowered, name) && body.contains(name) && above_limit(body[name], token_limit)) {
            body[name] = token_limit;
            return true;
        }
    }
    if (contains(error_text, "temperature") && body.contains("temperature")) {
        body.erase("temperature");
        return true;
    }
    return false;
}

}  // namespace vrk::gateway::openai
