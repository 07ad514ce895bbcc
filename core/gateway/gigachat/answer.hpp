// The records read from a GigaChat chat answer: the answer object, its choices
// and their message. Unlike the OpenAI-compatible form, a message must carry
// `content`. Picking the answer text out of them belongs to the gateway.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::gateway::gigachat {

struct AnswerMessage {
    static constexpr std::string_view kDecodingName = "AnswerMessage";

    std::string content;

    void read(json::RecordReader& r);
};

struct Choice {
    static constexpr std::string_view kDecodingName = "Choice";

    AnswerMessage message;

    void read(json::RecordReader& r);
};

struct Answer {
    static constexpr std::string_view kDecodingName = "Answer";

    std::optional<std::string> model;
    std::vector<Choice> choices;

    static Result<Answer> from_json(std::string_view body);
    void read(json::RecordReader& r);
};

}  // namespace vrk::gateway::gigachat
