/*
 * Writes the record of one thread analysis as a JSON object, with the report's overload calling
 * the item's overload for the elements of its "items" array. The key names are a contract with
 * whoever reads the JSON, and some differ from the field names.
 */
#include "core/proposals/analysis_report.hpp"

namespace vrk::proposals {

void write_json(json::Writer& w, const AnalyzeItem& item) {
    w.begin_object()
        .field("kind", item.kind)
        .field("title", item.title)
        .field("quote", item.quote)
        .field("dated", item.dated)
        .field("outcome", item.outcome)
        .field("notes", item.notes)
        .end_object();
}

void write_json(json::Writer& w, const AnalyzeReport& report) {
    w.begin_object()
        .field("added", report.added)
        .field("letters", report.letters)
        .field("lastFrom", report.last_from)
        .field("signals", report.signals)
        .field("wasAnalyzed", report.was_analyzed)
        .field("model", report.model)
        .field("raw", report.raw)
        .key("items")
        .begin_array();
    // Without items the loop writes nothing and "items" is an empty array.
    for (const auto& item : report.items) write_json(w, item);
    w.end_array().field("fallback", report.fallback).end_object();
}

}  // namespace vrk::proposals
