// Sending into a chat room: a text with its reply and mentions, and the
// recording of any message the user has just sent in the mailbox's chat cache,
// so the front end shows it before the sync brings it back. Media, the
// program's own contents and direct chats have files of their own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/client/chat_client.hpp"
#include "chat/client/sent_message_row.hpp"
#include "core/chat/chat_message.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// The "m.text" content of `text`, sent as it stands (no Markdown): a reply to
// `reply_to` when that is not empty, and "m.mentions" when `mentions` holds
// "@room" or a valid user id (others are dropped; the ids go sorted, once
// each). A reply id that is no event id is a chat error naming its fault.
Result<json::Value> text_message_content(std::string_view text, std::string_view reply_to,
                                         const std::vector<std::string>& mentions);

// Sends the text into the room (the partner of a direct chat is invited back
// first) and records it. Unknown room: the error of room_by_id; refused or
// unreachable server: the chat error with its text, nothing cached.
boost::asio::awaitable<Result<ChatMessage>> send_text(ChatClient client, std::string room_id, std::string text,
                                                      std::optional<std::string> reply_to,
                                                      std::vector<std::string> mentions);

// Writes the sent message as the user's own, under the user's name in the room
// and the time now, raises RoomsChanged and answers the row as the front end
// reads it. Without a session: the chat error "нет сессии"; a cache failure
// as it is (the sync brings the message later).
Result<ChatMessage> record_sent_message(const ChatClient& client, SentMessage sent);

// The cached message, or the not-found error "сообщение".
Result<ChatMessage> cached_message(const ChatClient& client, const std::string& event_id);

}  // namespace vrk::chat
