/*
 * Decides which room names are worth caching and writes the state event for an external room. The
 * cache rule tests a computed name against the generated patterns but lets a chosen name or alias
 * through untested.
 */
#include "chat/auth/room_names.hpp"

#include "core/json/strict_parse.hpp"

namespace vrk::chat {

bool is_generated_room_name(std::string_view name) {
    // "Anna, Boris, and 3 others" is generated; "The others" is not, as it lacks ", and ".
    return name.empty() || name.starts_with("Empty Room") || name.ends_with(" people") ||
           (name.find(", and ") != std::string_view::npos && name.ends_with(" others"));
}

std::string cache_room_name(const std::optional<RoomDisplayName>& name) {
    if (!name) return {};
    switch (name->kind) {
        case RoomNameKind::Named:
        // A room that people named "Book people" keeps its name here.
        case RoomNameKind::Aliased: return name->text;
        case RoomNameKind::Calculated:
        case RoomNameKind::EmptyWas: return is_generated_room_name(name->text) ? std::string() : name->text;
        case RoomNameKind::Empty: return {};
    }
    return {};
}

Result<std::string> external_room_state_event() {
    try {
        json::Value event = json::Value::object();
        event["type"] = "com.vorna.room";
        event["state_key"] = "";
        event["content"] = {{"external", true}};
        return event.dump();
    } catch (const std::exception& e) {
        return CoreError::json(e.what());
    }
}

}  // namespace vrk::chat
