// Reading room events leniently: one malformed event must not cost the rest
// of the answer.
#include "chat/matrix/wire/room_event.hpp"

#include "chat/client/event_json.hpp"

namespace vrk::chat::matrix {

// Turns event JSON into RoomEvent values. events_of tries from_json on each item and drops those
// it refuses; from_json insists only on an object with a text "type" and leaves other unusable
// members at their defaults. Text members go through text_member, where empty stands for absent.
std::string text_member(const json::Value& object, std::string_view key) {
    const std::string* text = json_string_member(&object, key);
    return text ? *text : std::string();
}
bool RoomEvent::redacted() const { return unsigned_data.contains("redacted_because"); }

std::string RoomEvent::redacts() const {
    std::string id = text_member(content, "redacts");
    // An empty or non-text id in the content also falls through to the top-level member.
    return id.empty() ? text_member(raw, "redacts") : id;
}

std::optional<RoomEvent> RoomEvent::from_json(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return std::nullopt;
    RoomEvent event;
    event.type = *type;
    event.event_id = text_member(value, "event_id");
    event.sender = text_member(value, "sender");
    // Not read with text_member, because an empty state key still marks a state event and must
    // stay distinct from an absent one.
    if (auto key = value.find("state_key"); key != value.end() && key->is_string()) event.state_key = *key;
    if (auto ts = value.find("origin_server_ts"); ts != value.end() && ts->is_number_integer())
        event.origin_server_ts = ts->get<std::int64_t>();
    if (auto content = value.find("content"); content != value.end() && content->is_object()) event.content = *content;
    if (auto data = value.find("unsigned"); data != value.end() && data->is_object()) event.unsigned_data = *data;
    event.raw = value;
    return event;
}

std::vector<RoomEvent> events_of(const json::Value* array) {
    std::vector<RoomEvent> events;
    if (!array || !array->is_array()) return events;
    for (const auto& item : *array)
        if (auto event = RoomEvent::from_json(item)) events.push_back(std::move(*event));
    return events;
}

}  // namespace vrk::chat::matrix
