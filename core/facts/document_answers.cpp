/*
 * Maps a model's JSON answers onto records: each `read` names its record's keys as required or
 * defaulted, and the free functions apply them to a whole text or to a list already parsed.
 */
#include "core/facts/document_answers.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::facts {

// Without "i" a verdict can't be tied to its difference, so only the index is required.
void DocAssessItem::read(json::RecordReader& r) { r.required("i", i).defaulted("level", level).defaulted("note", note); }

void DocAssess::read(json::RecordReader& r) { r.defaulted("summary", summary).defaulted("items", items); }

// A duty needs a kind and a title to mean anything; the other three stay empty when absent.
void DocDuty::read(json::RecordReader& r) {
    r.required("kind", kind).required("title", title).defaulted("who", who).defaulted("date", date).defaulted("quote", quote);
}

void DocDutiesAnswer::read(json::RecordReader& r) { r.defaulted("our_side", our_side).defaulted("duties", duties); }

Result<DocAssess> read_doc_assess(std::string_view text) { return json::read_record<DocAssess>(text); }

Result<DocDutiesAnswer> read_doc_duties_answer(std::string_view text) {
    return json::read_record<DocDutiesAnswer>(text);
}

Result<std::vector<DocAssessItem>> read_doc_assess_items(const json::Value& items) {
    return json::read_json<std::vector<DocAssessItem>>(items);
}

Result<std::vector<DocDuty>> read_doc_duties(const json::Value& duties) {
    return json::read_json<std::vector<DocDuty>>(duties);
}

}  // namespace vrk::facts
