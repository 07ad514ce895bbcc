// Forwarding rules; see forwarding.hpp.
#include "chat/client/forwarding.hpp"

#include <string>

#include "chat/client/content_keys.hpp"
#include "chat/client/event_json.hpp"

namespace vrk::chat {

namespace {

// The JSON a cached column holds, when it reads as JSON.
std::optional<json::Value> column_json(const std::string& text) {
    if (text.empty()) return std::nullopt;
    auto v = json::parse_strict(text);
    if (!v) return std::nullopt;
    return std::move(*v);
}

}  // namespace

Status check_forwardable(const MessageRow& source) {
    if (source.deleted || source.kind == "call" || source.kind == "undecryptable")
        return CoreError::chat("такое сообщение переслать нельзя");
    return {};
}

json::Value forward_marker(const MessageRow& source) {
    if (auto fwd = column_json(source.fwd); fwd && fwd->is_object()) return std::move(*fwd);
    return json::Value{{"from", source.sender_name}, {"sender", source.sender}, {"ts", source.ts}};
}

bool forwards_as_new_text(std::string_view kind) {
    return kind == "text" || kind == "notice" || kind == "emote";
}

json::Value forwarded_text_content(const MessageRow& source) {
    json::Value content{{"msgtype", "m." + source.kind},
                        {"body", source.body},
                        {kForwardKey, forward_marker(source)}};
    if (auto mail = column_json(source.mail)) content[kMailCardKey] = std::move(*mail);
    return content;
}

Result<json::Value> forwarded_event_content(const json::Value& source_event,
                                            const MessageRow& source) {
    const std::string* type = json_string_member(&source_event, "type");
    if (type && *type == "m.room.encrypted")
        return CoreError::chat(
            "исходное сообщение ещё не расшифровано — переслать его пока нельзя");
    const json::Value* content = json_member(source_event, "content");
    // Removed on the server since it was cached: nothing left to send.
    if (!json_string_member(content, "msgtype"))
        return CoreError::chat("такое сообщение переслать нельзя");
    json::Value copy = *content;
    // The copy stands on its own in the other room: no answer, edit or
    // mention of the source room goes with it.
    for (const char* key : {"m.relates_to", "m.new_content", "m.mentions"}) copy.erase(key);
    copy[kForwardKey] = forward_marker(source);
    return copy;
}

CoreError forward_source_failed(std::string_view reason) {
    return CoreError::chat("исходное сообщение не загрузилось: " + std::string(reason));
}

}  // namespace vrk::chat
