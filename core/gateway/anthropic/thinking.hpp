// The request side of the Anthropic messages API: which extended-thinking
// mode a model gets, how a refusal (status 400) moves that mode, and the body
// built for a mode. Sending is in anthropic_gateway.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/gateway/llm_gateway.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::gateway::anthropic {

enum class ThinkingMode : std::uint8_t { Off = 0, Enabled = 1, Adaptive = 2 };

// Off when the user's switch is; enabled for the models that know only a
// budget of thinking tokens; adaptive for the rest.
ThinkingMode thinking_for_model(bool thinking, std::string_view model);

// The mode to try next after a 400 whose body is `error_text`; none: the
// refusal is not about thinking.
std::optional<ThinkingMode> anthropic_thinking_type(std::string_view error_text, ThinkingMode current);

// System messages joined into "system", the others under "messages"; the
// temperature only without thinking and only when given.
json::Value request_body(const std::string& model, const ChatRequest& request, bool stream, ThinkingMode mode,
                         bool temperature_allowed);

}  // namespace vrk::gateway::anthropic
