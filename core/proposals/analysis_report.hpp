// What one analysis of a letter thread into proposals decided and why: the
// counts, the cues found in the latest letter, the model's answer as received,
// each of its items with what became of it, and the notes of the reply-request
// check. Only the record and its JSON form; the analysis is app/models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/writer.hpp"

namespace vrk::proposals {

struct AnalyzeItem {
    std::string kind;
    std::string title;
    std::string quote;
    bool dated = false;   // the item has a date of its own
    std::string outcome;  // "добавлено", "отброшено: …" or why the store kept it out
    std::vector<std::string> notes;

    bool operator==(const AnalyzeItem&) const = default;
};

struct AnalyzeReport {
    std::uint64_t added = 0;  // proposals stored as new: model items and reply proposals
    std::uint64_t letters = 0;
    std::string last_from;  // "Name <address>" of the thread's latest letter
    std::vector<std::string> signals;
    bool was_analyzed = false;  // the latest letter had been analysed before this run
    std::string model;
    std::string raw;  // the model's answer exactly as received
    std::vector<AnalyzeItem> items;
    std::string fallback;  // the reply-request notes, one a line

    bool operator==(const AnalyzeReport&) const = default;
};

// Keys "kind", "title", "quote", "dated", "outcome", "notes".
void write_json(json::Writer& w, const AnalyzeItem& item);
// Keys "added", "letters", "lastFrom", "signals", "wasAnalyzed", "model", "raw",
// "items", "fallback".
void write_json(json::Writer& w, const AnalyzeReport& report);

}  // namespace vrk::proposals
