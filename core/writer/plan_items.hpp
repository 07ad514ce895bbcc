// The plan a model lists for a thread or a chat — meetings, deadlines,
// requests and promises — read out of its free-text answer. The reader is
// lenient: it finds the JSON list inside prose or code fences, mends the usual
// slips of model output and drops every entry it cannot use, without a word.
// Testing the items against the thread is plan_annotation.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::writer {

struct PlanItem {
    std::string kind;   // "meeting", "deadline", "request", "promise_mine" or "promise_theirs"
    std::string title;  // what and with whom, as the model wrote it
    std::string date;   // "YYYY-MM-DD" as the model wrote it, or empty
    std::optional<std::string> time;   // "HH:MM"
    std::optional<std::string> with;   // the counterpart
    std::optional<std::string> quote;  // the phrase of the letter that carries the item
    std::optional<std::uint64_t> letter;  // 1-based number of the letter or message

    bool operator==(const PlanItem&) const = default;
};

// The entries of the answer's list in order, read as objects by member name or
// as arrays by position (kind, title, date, time, with, quote, letter). An
// answer without a usable list gives an empty list; nothing ever fails.
std::vector<PlanItem> collect_plan_items(std::string_view answer);

}  // namespace vrk::writer
