// The body of a createRoom request: the fields the chat client sets, each
// left out of the body when unset so the server's defaults apply.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::chat::matrix {

struct CreateRoomRequest {
    bool is_direct = false;
    std::string preset;  // "private_chat", "trusted_private_chat", "public_chat"; empty: the server's
    std::vector<std::string> invite;
    // Whole state events ({"type", "state_key", "content"}) set at creation.
    std::vector<json::Value> initial_state;
    std::optional<std::string> name;
    std::optional<std::string> topic;
    std::string visibility;  // "private" or "public"; empty: the server's default (private)

    json::Value to_json() const;
};

}  // namespace vrk::chat::matrix
