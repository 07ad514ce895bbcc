// Removing a chat from the user's list: leaving the room, forgetting it and
// dropping it from the cache, after removing every other member when it goes
// for everybody. Which chats the user may remove for others is the server's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "chat/client/chat_client.hpp"
#include "core/error/result.hpp"

namespace vrk::chat {

// The refusal the front end recognises by its leading marker.
inline constexpr std::string_view kForbiddenForAll =
    "FORBIDDEN_FOR_ALL: удалить чат у других может только его создатель — а в этом чате у собеседника такие же "
    "права";

// For everybody (and only when the user has joined): every other joined or
// invited member is removed with the reason "чат удалён" first; a refusal
// stops there with kForbiddenForAll, the user still in the room and the cache
// unchanged. Then the user leaves, the room is forgotten, its direct-chat
// entries and cache rows go, and RoomsChanged is raised.
boost::asio::awaitable<Status> remove_chat(ChatClient client, std::string room_id, bool for_everybody);

}  // namespace vrk::chat
