// One Matrix timeline event, as the homeserver delivers it in a sync answer or
// a history page, read into the change it makes to the chat cache: a message
// row, an edit, a removal or a reaction. Storing the change is the cache's;
// what the application is told about it is the sync handling's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chat/client/timeline_change.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// The room an event belongs to (timeline events do not carry it themselves)
// and what the conversion needs of the session.
struct TimelineRoom {
    std::string room_id;
    std::string own_user_id;  // empty when the client has no session
    // The name under which a user is shown in this room; it never fails.
    std::function<std::string(std::string_view user_id)> member_name;
};

// Nothing for an event the cache does not keep: one that is no message-like
// event (state events among them, or one lacking its id, sender, time or
// content), a type other than message, encrypted message, reaction and
// redaction, a message type the cache does not know, a redacted reaction or
// redaction, or a relation that names no event. Never fails.
std::optional<TimelineChange> convert_event(const json::Value& event, const TimelineRoom& room);

}  // namespace vrk::chat
