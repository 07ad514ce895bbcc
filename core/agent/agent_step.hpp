// Reading one reply of the assistant's model into one step: the call of a tool
// or the final answer with its action cards. Replies are read tolerantly (JSON
// in prose or in a code fence, the XML-like call form the prompt forbids, a
// cut or bare answer), so every text yields a step. Running tools and asking
// the model again are the loop's.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/agent/agent_card.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::agent {

struct ToolCall {
    std::string tool;                            // as the model wrote it, untrimmed
    json::Value args = json::Value::object();    // whatever JSON the model gave
    std::string why;                             // trimmed; may be empty
    bool operator==(const ToolCall&) const = default;
};

struct Final {
    std::string answer;  // cleaned; may be empty
    std::vector<AgentCard> cards;
    bool operator==(const Final&) const = default;
};

using AgentStep = std::variant<ToolCall, Final>;

AgentStep parse_agent_step(std::string_view reply);

// Every JSON tool call of the reply after its last "</think>", in order, up to
// the first object that is no call. The call form is not read here.
std::vector<ToolCall> parse_tool_calls(std::string_view reply);

// Paragraph and line-break tags become line breaks, runs of blank lines one
// empty line, trailing white space of each line and of the whole goes.
std::string clean_answer_text(std::string_view text);

}  // namespace vrk::agent
