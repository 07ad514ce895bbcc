/*
 * Gives messages two JSON forms, a value for request bodies and direct writer calls, both taking
 * the role's name from `role_text`.
 */
#include "core/gateway/msg.hpp"

#include "core/json/writer.hpp"

namespace vrk::gateway {

std::string_view role_text(MsgRole role) {
    switch (role) {
        case MsgRole::System: return "system";
        case MsgRole::User: return "user";
        case MsgRole::Assistant: return "assistant";
    }
    // Reached only by a value outside the enumerators, which then counts as a user message.
    return "user";
}

json::Value Msg::to_value(const std::vector<Msg>& messages) {
    json::Value list = json::Value::array();
    for (const auto& m : messages) list.push_back({{"role", role_text(m.role)}, {"content", m.content}});
    return list;
}

void write_json(json::Writer& w, const Msg& msg) {
    w.begin_object().field("role", role_text(msg.role)).field("content", msg.content).end_object();
}

}  // namespace vrk::gateway
