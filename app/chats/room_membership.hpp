// Who is in a chat room and what it is called, as one mailbox's client asks the
// homeserver: accepting an invitation, inviting people by mail address,
// removing a member, renaming and leaving. The server judges rights; only its
// refusals are put into words the user can act on. Creating rooms is
// room_opening.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "chat/client/chat_client.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// Joins a room the user is invited to (or has left), then rewrites its row.
boost::asio::awaitable<Status> accept_invite(chat::ChatClient client, std::string room_id);

// Invites the owners of the addresses one after another and answers the
// addresses that gave no chat user, as sent. An outsider may only be invited
// into a chat that has an external member already; otherwise nobody is.
// The first refused invitation ends the call; earlier ones stay.
boost::asio::awaitable<Result<std::vector<std::string>>> invite_emails(chat::ChatClient client, std::string room_id,
                                                                       std::vector<std::string> emails);

// Removes a member, named by chat user id, without a reason.
boost::asio::awaitable<Status> kick_member(chat::ChatClient client, std::string room_id, std::string user_id);

// The name with white space at its ends removed; an empty one is refused.
Result<std::string> room_name_given(std::string_view name);

// Names the room `name` (already checked by room_name_given).
boost::asio::awaitable<Status> rename_room(chat::ChatClient client, std::string room_id, std::string name);

}  // namespace vrk::chats
