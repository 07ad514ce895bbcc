// The user's changes to messages of a chat room: editing an own message,
// deleting a message for everybody and toggling an own reaction. Each goes to
// the chat server first, then into the mailbox's chat cache at once, and then
// the room is announced as changed; the sync's later echo of the same change
// leaves the cache as it is. A refused request changes nothing in the cache.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/chats/chat_state.hpp"
#include "core/error/result.hpp"

namespace vrk::chats {

// Replaces the text of an own message that is cached and not deleted (else
// "исправлять можно только свои сообщения"). The text loses its trailing white
// space only; a blank one is refused before anything else.
boost::asio::awaitable<Status> edit_chat_message(ChatState& cs, std::string account_id, std::string room_id,
                                                 std::string event_id, std::string text);

// Removes the message on the server, which decides whether the user may; a
// refusal reads "не удалось удалить: " and the server's reason. A message not
// cached yet arrives deleted later.
boost::asio::awaitable<Status> delete_chat_message(ChatState& cs, std::string account_id, std::string room_id,
                                                   std::string event_id);

// Takes back the user's cached reaction with `key` on the message, or adds
// one. Other users' reactions are never touched.
boost::asio::awaitable<Status> toggle_chat_reaction(ChatState& cs, std::string account_id, std::string room_id,
                                                    std::string event_id, std::string key);

}  // namespace vrk::chats
