// Writing the streamed-answer event record.
#include "core/events/ask_event.hpp"

#include "core/json/writer.hpp"

namespace vrk::events {

void write_json(json::Writer& w, const AskEvent& e) {
    w.begin_object();
    w.field("requestId", e.request_id);
    // Every kind other than Thinking is written as "text", so a new enumerator needs its own
    // branch here.
    w.field("kind", e.kind == AskEvent::Kind::Thinking ? "thinking" : "text");
    w.field("text", e.text);
    w.end_object();
}

}  // namespace vrk::events
