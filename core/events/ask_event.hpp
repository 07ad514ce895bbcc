// The payload of "ask-event": one piece of a streamed assistant answer, either
// answer text or the model's reasoning text. Only written, never read.
#pragma once

#include <string>

namespace vrk::json {
class Writer;
}

namespace vrk::events {

struct AskEvent {
    enum class Kind { Text, Thinking };
    std::string request_id;
    Kind kind = Kind::Text;
    std::string text;
};

// Keys "requestId", "kind" ("text" or "thinking"), "text".
void write_json(json::Writer& w, const AskEvent& e);

}  // namespace vrk::events
