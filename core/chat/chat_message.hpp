// ChatMessage: one message of a chat room as the chat cache answers it and the
// front end shows it, complete with its read count, the preview of the message
// it answers and its reactions. Reading it from the cache belongs to the cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrk::json {
class Writer;
}

namespace vrk::chat {

// The quote shown above a reply: the answered message in one line.
struct ReplyPreview {
    std::string event_id;
    std::string sender;  // chat user id
    std::string sender_name;
    std::string text;
    std::string kind;  // "text" for a deleted message
    bool operator==(const ReplyPreview&) const = default;
};

// The reactions of one key on a message, in the order they were made.
struct ReactionGroup {
    std::string key;  // as a rule one emoji
    std::int64_t count = 0;
    bool mine = false;  // one of them is the user's own
    std::vector<std::string> senders;
    bool operator==(const ReactionGroup&) const = default;
};

struct ChatMessage {
    std::string event_id;
    std::string room_id;
    std::string sender;       // chat user id
    std::string sender_name;  // the display name as cached; may be empty
    std::int64_t ts = 0;      // Unix milliseconds, as stored
    // "text", "notice", "emote", "file", "image", "video", "audio",
    // "undecryptable", and the custom kinds "voice", "call", "protocol", "videonote".
    std::string kind;
    std::string body;  // the text, or a file's caption; empty once deleted
    std::string file_name;
    std::string mime;
    std::int64_t size = 0;              // bytes
    bool mine = false;                  // sent by the signed-in user
    std::int64_t read_by = 0;           // receipts of the room at or after this message's time
    std::string reply_to;               // event id of the answered message; empty when none
    std::optional<ReplyPreview> reply;  // none also when the answered message is not cached
    bool edited = false;
    bool deleted = false;                  // removed by its sender, its text erased
    std::vector<ReactionGroup> reactions;  // one group per key, by their first reaction
    bool mention = false;                  // the message mentions the user
    // JSON texts handed on as stored, empty when none: the mail card, the
    // display data of voice and video notes, the forward's origin.
    std::string mail;
    std::string media_meta;
    std::string transcript;  // of a voice or video note; empty when none
    std::string fwd;
    bool operator==(const ChatMessage&) const = default;
};

// The front end's form: camel-case keys, "reply" null when none.
void write_json(json::Writer& w, const ReplyPreview& reply);
void write_json(json::Writer& w, const ReactionGroup& group);
void write_json(json::Writer& w, const ChatMessage& message);

}  // namespace vrk::chat
