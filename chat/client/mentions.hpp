// Whether a message names a user, read from the Matrix mentions of its content
// ("m.mentions": {"user_ids": [...], "room": true}). Building the mentions of
// a message we send is the sending's.
#pragma once

#include <string_view>

#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// True when `mentions` marks the whole room or lists `user_id` (exact
// comparison); false when it is absent (null) or says neither. Members of an
// unexpected type count as absent.
bool mentions_include(const json::Value* mentions, std::string_view user_id);

}  // namespace vrk::chat
