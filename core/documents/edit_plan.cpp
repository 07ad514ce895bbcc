/*
 * Maps edit plans to and from JSON. Each record's read names its keys and says which may be
 * absent, and the write_json overloads emit the same keys, with the plan's lists written through
 * their element types. Paragraph numbers are not checked against a document here.
 */
#include "core/documents/edit_plan.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::documents {

void Edit::read(json::RecordReader& r) {
    // Only the paragraph number is required; the text fields keep their empty defaults when
    // absent.
    r.required("p", p)
        .defaulted("find", find)
        .defaulted("replace", replace)
        .defaulted("why", why)
        .optional("at", at);
}

void Insert::read(json::RecordReader& r) {
    r.required("after", after).required("text", text).defaulted("why", why);
}

void Remove::read(json::RecordReader& r) {
    r.required("p", p).defaulted("why", why);
}

void EditPlan::read(json::RecordReader& r) {
    // Either spelling fills the same list, while write_json emits only the singular one, which
    // reads back.
    r.defaulted("edits", edits)
        .defaulted({"insert", "inserts"}, insert)
        .defaulted({"remove", "removes"}, remove);
}

void write_json(json::Writer& w, const Edit& edit) {
    w.begin_object()
        .field("p", edit.p)
        .field("find", edit.find)
        .field("replace", edit.replace)
        .field("why", edit.why);
    // Tests presence, not value: position 0 is written, an unknown position leaves the key out.
    if (edit.at) w.field("at", *edit.at);
    w.end_object();
}

void write_json(json::Writer& w, const Insert& insert) {
    w.begin_object()
        .field("after", insert.after)
        .field("text", insert.text)
        .field("why", insert.why)
        .end_object();
}

void write_json(json::Writer& w, const Remove& remove) {
    w.begin_object().field("p", remove.p).field("why", remove.why).end_object();
}

void write_json(json::Writer& w, const EditPlan& plan) {
    w.begin_object()
        .field("edits", plan.edits)
        .field("insert", plan.insert)
        .field("remove", plan.remove)
        .end_object();
}

Result<EditPlan> read_edit_plan(std::string_view text) {
    return json::read_record<EditPlan>(text);
}

std::string edit_plan_json(const EditPlan& plan) {
    return json::to_json_text(plan);
}

}  // namespace vrk::documents
