// The createRoom body.
#include "chat/matrix/wire/create_room.hpp"

namespace vrk::chat::matrix {

// Adds each member only when it is set. Empty strings and lists count as unset, but name and topic
// are optionals, so a present empty one is still sent.
json::Value CreateRoomRequest::to_json() const {
    json::Value body = json::Value::object();
    if (is_direct) body["is_direct"] = true;
    if (!preset.empty()) body["preset"] = preset;
    if (!invite.empty()) body["invite"] = invite;
    if (!initial_state.empty()) body["initial_state"] = initial_state;
    if (name) body["name"] = *name;
    if (topic) body["topic"] = *topic;
    if (!visibility.empty()) body["visibility"] = visibility;
    return body;
}

}  // namespace vrk::chat::matrix
