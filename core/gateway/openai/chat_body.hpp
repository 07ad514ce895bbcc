// The request side of an OpenAI-compatible chat: the base address as the user
// may paste it brought to the API's base, the request body, and the answer
// text without the reasoning a model writes before "</think>". Sending is in
// openai_gateway.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/gateway/llm_gateway.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::gateway::openai {

// Trimmed, without trailing "/", without a pasted "/chat/completions",
// "/completions" or "/messages" ending; the router's site address becomes its API base.
std::string normalize_base_url(std::string_view entered);

// Keys in alphabetical order when written. `reasoning` adds 8000 tokens for
// thinking unless the request is `fast`, which switches thinking off instead.
json::Value chat_request_body(const std::string& model, const ChatRequest& request, bool stream, bool reasoning);

// The text after the last "</think>", its leading white space removed; a text
// without the marker as it is.
std::string strip_think(std::string_view text);

}  // namespace vrk::gateway::openai
