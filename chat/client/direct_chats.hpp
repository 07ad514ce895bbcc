// Direct chats (two people) by mail address: finding or creating the chat with
// the owner of an address, and bringing a direct chat's partner back before
// the user writes into it. Room rows are the room refresh's; removing a chat
// is chat_removal.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "chat/client/chat_client.hpp"
#include "core/error/result.hpp"

namespace vrk::chat {

// The room id of the direct chat with the owner of `email` (trimmed and
// lower-cased), created when none is found: in the chats this client made, in
// "m.direct", among the joined rooms, in the cache, among the person's pending
// invitations. A chat with an address outside the internal domains carries
// the external marker from its creation. Two calls at once for one person
// make one room (they take turns on dm_lock). The own address fails with
// "это ваш адрес"; a guest refused by the server reads the guest explanation.
boost::asio::awaitable<Result<std::string>> open_dm_by_email(ChatClient client, std::string email);

// Invites a direct chat's partner back when they have left, so a message never
// goes where nobody reads it. Does nothing for other rooms; a refusal is only
// logged, never stops the send.
boost::asio::awaitable<void> reinvite_dm_peer(ChatClient client, std::string room_id);

}  // namespace vrk::chat
