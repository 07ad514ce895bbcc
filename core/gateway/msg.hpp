// Msg: one chat message of the conversation sent to a language model, as the
// OpenAI-compatible and GigaChat requests carry it under "messages" and as a
// model answer reports what was sent. Building whole requests is the gateways' job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::gateway {

enum class MsgRole { System, User, Assistant };

// "system", "user" or "assistant".
std::string_view role_text(MsgRole role);

struct Msg {
    MsgRole role = MsgRole::User;
    std::string content;

    // The "messages" member of a request body. A run-time value keeps its keys
    // sorted, so each message goes out as "content" before "role".
    static json::Value to_value(const std::vector<Msg>& messages);

    bool operator==(const Msg&) const = default;
};

// The declared form {"role", "content"}, used where a record lists what was sent.
void write_json(json::Writer& w, const Msg& msg);

}  // namespace vrk::gateway
