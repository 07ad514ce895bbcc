// ChatMessage: one message of a chat room as the chat cache keeps it and the
// front end shows it. Only the members read so far are here; the cache's
// reading and the record's JSON form belong with the chat message commands.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::chat {

struct ChatMessage {
    std::string event_id;
    std::string sender_name;  // the display name as cached; may be empty
    std::int64_t ts = 0;      // Unix milliseconds, as stored
    // "text", "notice", "emote", "file", "image", "video", "audio",
    // "undecryptable", and the custom kinds "voice", "call", "protocol", "videonote".
    std::string kind;
    std::string body;  // the text, or a file's caption
    std::string file_name;
    bool mine = false;     // sent by the signed-in user
    bool deleted = false;  // removed by its sender, its text erased
    std::string transcript;  // of a voice or video note; empty when none
};

}  // namespace vrk::chat
