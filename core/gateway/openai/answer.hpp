// The records read from an OpenAI-compatible chat answer: the answer object,
// its choices and their message. Picking the answer text out of them (the
// reasoning marker, the empty-answer errors) belongs to the gateway.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::gateway::openai {

struct AnswerMessage {
    static constexpr std::string_view kDecodingName = "AnswerMessage";

    std::optional<std::string> content;  // missing or null: the model said nothing

    void read(json::RecordReader& r);
};

struct Choice {
    static constexpr std::string_view kDecodingName = "Choice";

    AnswerMessage message;
    std::optional<std::string> finish_reason;  // "length" tells a cut-off answer apart

    void read(json::RecordReader& r);
};

struct Answer {
    static constexpr std::string_view kDecodingName = "Answer";

    std::optional<std::string> model;  // the model that answered, when the provider says
    std::vector<Choice> choices;

    static Result<Answer> from_json(std::string_view body);
    void read(json::RecordReader& r);
};

}  // namespace vrk::gateway::openai
