// Chat messages as short text lines, for everything that reads a chat as text:
// the search across chats, the assistant's reading of a chat, the chat digests
// and the search for proposals. Files, pictures and voice notes become markers;
// deleted messages, calls and empty texts are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/chat/chat_message.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::chat {

struct ChatTextLine {
    std::string sender_name;
    std::string text;
    std::int64_t ts = 0;  // as the message stored it
    bool mine = false;
    std::string event_id;
    bool operator==(const ChatTextLine&) const = default;
};

// Keys "senderName", "text", "ts", "mine", "eventId" in that order.
void write_json(json::Writer& w, const ChatTextLine& line);

// One line per kept message, in the order of the input.
std::vector<ChatTextLine> chat_messages_as_text(std::vector<ChatMessage> messages);

}  // namespace vrk::chat
