/*
 * Maps agenda items and their outcomes to and from JSON. An item without an id and an outcome
 * without its item are refused, while the other members may be missing on reading; writing puts
 * all of them out. Items go through the streaming writer, outcomes into a JSON value that is still
 * being built.
 */
#include "core/meeting/agenda.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace vrk::meeting {

void AgendaItem::read(json::RecordReader& r) {
    r.required("id", id).defaulted("text", text).defaulted("status", status).defaulted("note", note).defaulted(
        "manual", manual);
}

Result<std::vector<AgendaItem>> AgendaItem::deserialize(std::string_view text) {
    return json::read_json<std::vector<AgendaItem>>(text);
}

void write_json(json::Writer& w, const AgendaItem& item) {
    w.begin_object()
        .field("id", item.id)
        .field("text", item.text)
        .field("status", item.status)
        .field("note", item.note)
        .field("manual", item.manual)
        .end_object();
}

void AgendaResult::read(json::RecordReader& r) {
    r.required("item", item).defaulted("status", status).defaulted("note", note);
}

void AgendaResult::to_value(const std::vector<AgendaResult>& results, json::Value& protocol) {
    json::Value agenda = json::Value::array();
    for (const auto& result : results)
        agenda.push_back({{"item", result.item}, {"status", result.status}, {"note", result.note}});
    // Replaces an "agenda" already there; an empty list still leaves an empty array.
    protocol["agenda"] = std::move(agenda);
}

}  // namespace vrk::meeting
