// What a language model answers about a document: its verdict on each
// difference between two versions (DocAssess) and the obligations and
// deadlines it found (DocDutiesAnswer). Read strictly: texts only from
// strings, indexes only from unsigned integers, unknown keys skipped, repeated
// keys refused. The prompts and what follows from an answer are the commands'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::json {
class RecordReader;
}

namespace vrk::facts {

// The verdict on one difference, by the index the request gave it.
struct DocAssessItem {
    static constexpr std::string_view kDecodingName = "DocAssessItem";
    std::uint64_t i = 0;  // required
    std::string level;    // "важно", "внимание" or "мелочь"; not checked
    std::string note;
    void read(json::RecordReader& r);
    bool operator==(const DocAssessItem&) const = default;
};

struct DocAssess {
    static constexpr std::string_view kDecodingName = "DocAssess";
    std::string summary;
    std::vector<DocAssessItem> items;
    void read(json::RecordReader& r);
    bool operator==(const DocAssess&) const = default;
};

// One obligation or deadline of a document.
struct DocDuty {
    static constexpr std::string_view kDecodingName = "DocDuty";
    std::string kind;   // required: "promise_mine", "promise_theirs" or "deadline"; not checked
    std::string title;  // required
    std::string who;
    std::string date;   // "ГГГГ-ММ-ДД" or empty, kept as the model wrote it
    std::string quote;
    void read(json::RecordReader& r);
    bool operator==(const DocDuty&) const = default;
};

struct DocDutiesAnswer {
    static constexpr std::string_view kDecodingName = "DocDutiesAnswer";
    std::string our_side;
    std::vector<DocDuty> duties;
    void read(json::RecordReader& r);
    bool operator==(const DocDutiesAnswer&) const = default;
};

// The answer objects, from the JSON cut out of a model's reply; an error ends
// with " at line L column C".
Result<DocAssess> read_doc_assess(std::string_view text);
Result<DocDutiesAnswer> read_doc_duties_answer(std::string_view text);

// The lists alone, from the members "items" and "duties" of an answer.
Result<std::vector<DocAssessItem>> read_doc_assess_items(const json::Value& items);
Result<std::vector<DocDuty>> read_doc_duties(const json::Value& duties);

}  // namespace vrk::facts
