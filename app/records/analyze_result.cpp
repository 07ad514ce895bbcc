/*
 * Writes the acknowledgement as one JSON object; the key names and their order are set here.
 */
#include "app/records/analyze_result.hpp"

#include "core/json/writer.hpp"

namespace vrk::records {

void write_json(json::Writer& w, const AnalyzeResult& r) {
    w.begin_object()
        .field("added", r.added)
        .field("checked", r.checked)
        .field("more", r.more)
        .field("running", r.running)
        .end_object();
}

}  // namespace vrk::records
