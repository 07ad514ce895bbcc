// Reading Matrix mentions; see mentions.hpp.
#include "chat/client/mentions.hpp"

#include "chat/client/event_json.hpp"

namespace vrk::chat {

// The room mark counts only as a real boolean true; "room": "true" falls through to the search of
// "user_ids".
bool mentions_include(const json::Value* mentions, std::string_view user_id) {
    if (const json::Value* room = json_member(mentions, "room");
        room && room->is_boolean() && room->get<bool>())
        return true;
    return json_array_holds_string(json_member(mentions, "user_ids"), user_id);
}

}  // namespace vrk::chat
