// Sending the program's own message kinds into a room: a mail card, a meeting
// protocol and the forward of a cached message. Each records its own row at
// once with the same extras the sync would read from the content. The shapes
// of the contents are sent_contents and forwarding.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "chat/client/chat_client.hpp"
#include "core/chat/chat_message.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// The front end's mail card with the user's note (blank for none), cached as
// a text with the card beside it.
boost::asio::awaitable<Result<ChatMessage>> send_mail_card(ChatClient client, std::string room_id, json::Value card,
                                                           std::string note);

// A meeting protocol: its text and the front end's card. The room's members
// made the meeting, so no partner is invited back.
boost::asio::awaitable<Result<ChatMessage>> publish_protocol(ChatClient client, std::string room_id, std::string text,
                                                             json::Value card);

// Forwards the cached message into the room, naming its first author. Not
// cached: not-found "сообщение"; a deleted message, call signal or
// undecryptable message is refused; a file is sent again pointing at the same
// media, not uploaded anew.
boost::asio::awaitable<Result<ChatMessage>> forward_message(ChatClient client, std::string event_id,
                                                            std::string room_id);

}  // namespace vrk::chat
