// Reading Matrix mentions; see mentions.hpp.
#include "chat/client/mentions.hpp"

#include "chat/client/event_json.hpp"

namespace vrk::chat {

bool mentions_include(const json::Value* mentions, std::string_view user_id) {
    if (const json::Value* room = json_member(mentions, "room"); room && room->is_boolean() && room->get<bool>())
        return true;
    const json::Value* ids = json_member(mentions, "user_ids");
    if (user_id.empty() || !ids || !ids->is_array()) return false;
    for (const json::Value& id : *ids)
        if (id.is_string() && id.get_ref<const std::string&>() == user_id) return true;
    return false;
}

}  // namespace vrk::chat
