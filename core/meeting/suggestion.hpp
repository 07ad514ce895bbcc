// An agreement the language model proposes for the minutes while a meeting runs:
// an element of "suggest" in the meeting watch's answer. Values pass through
// unchecked; the meeting watch filters what it keeps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::meeting {

struct Suggestion {
    static constexpr std::string_view kDecodingName = "Suggestion";

    std::string kind;                // "task" or "decision"
    std::string who;                 // a task's responsible participant
    std::string what;                // the minutes item
    std::optional<std::string> due;  // "YYYY-MM-DD" as the model gave it
    std::string quote;               // the transcript phrase it rests on

    // Reads the JSON array "suggest", keeping its order; one unreadable element
    // fails the whole list.
    static Result<std::vector<Suggestion>> deserialize(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const Suggestion&) const = default;
};

}  // namespace vrk::meeting
