// The one adjustment the OpenAI-compatible sender may make to a request body
// that the server refused with status 400: drop or rename the option the
// server's error names, so the request can go once more. Sending is not here.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json/strict_parse.hpp"

namespace vrk::gateway::openai {

// Changes `body` by the first rule that applies to `error_text` and tells
// whether it changed anything: "thinking" removed; "max_tokens" renamed to
// "max_completion_tokens"; a token count above `token_limit` cut to it;
// "temperature" removed. A body that is not an object is left alone.
bool openai_body_options(json::Value& body, std::string_view error_text, std::uint32_t token_limit);

}  // namespace vrk::gateway::openai
