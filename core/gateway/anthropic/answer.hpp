// The records read from an Anthropic messages answer: the answer object and its
// content blocks. Which blocks make the answer text belongs to the gateway;
// blocks of other types (thinking, tool use) read here and are skipped there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::gateway::anthropic {

struct Block {
    static constexpr std::string_view kDecodingName = "Block";

    std::string type;
    std::optional<std::string> text;

    void read(json::RecordReader& r);
};

struct Answer {
    static constexpr std::string_view kDecodingName = "Answer";

    std::optional<std::string> model;
    std::vector<Block> content;

    static Result<Answer> from_json(std::string_view body);
    void read(json::RecordReader& r);
};

}  // namespace vrk::gateway::anthropic
