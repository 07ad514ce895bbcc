// The agenda of a meeting as the meeting assistant carries it: an item the
// watch follows while the meeting runs, and an item's outcome in the minutes.
// How the watch merges answers and how minutes are made live elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class RecordReader;
class Writer;
}  // namespace vrk::json

namespace vrk::meeting {

struct AgendaItem {
    static constexpr std::string_view kDecodingName = "AgendaItem";

    std::string id;
    std::string text;
    std::string status;  // "open", "active", "done" or "skipped"
    std::string note;    // what was reached; empty while "open"
    bool manual = false; // set by hand: the model must return it unchanged

    // Reads a JSON array of items (the model's answer, the front end's agenda);
    // one unreadable item fails the whole list.
    static Result<std::vector<AgendaItem>> deserialize(std::string_view text);

    void read(json::RecordReader& r);
    bool operator==(const AgendaItem&) const = default;
};

// All five keys in field order.
void write_json(json::Writer& w, const AgendaItem& item);

struct AgendaResult {
    static constexpr std::string_view kDecodingName = "AgendaResult";

    std::string item;    // the agenda item's wording
    std::string status;  // "covered", "partial" or "missed"
    std::string note;

    // Sets the member "agenda" of the minutes being built to one object per
    // result, in list order.
    static void to_value(const std::vector<AgendaResult>& results, json::Value& protocol);

    void read(json::RecordReader& r);
    bool operator==(const AgendaResult&) const = default;
};

}  // namespace vrk::meeting
