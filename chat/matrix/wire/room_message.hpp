// The typed reading of a received message content ("m.room.message") and of
// a reaction: message type, body, file fields and media source, the relation
// (reply, edit with its new content, or another), and the mentions. The
// raw content stays with the event for the program's own keys; what a message
// becomes in the chat cache is the chat client's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/matrix/wire/message_content.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat::matrix {

struct RoomMessage {
    std::string msgtype;  // "m.text", "m.image", "m.location", a custom type...
    std::string body;
    std::optional<std::string> filename;
    std::string mimetype;   // "info"."mimetype"; empty when absent
    std::uint64_t size = 0;  // "info"."size"; 0 when absent
    // "info"."duration" in milliseconds when it is a non-negative integer.
    std::optional<std::int64_t> duration_ms;
    std::optional<MediaSource> source;  // for files: "url" or "file"

    std::string reply_to;          // "m.in_reply_to"."event_id"
    std::string replaces;          // an edit: the event it replaces
    json::Value new_content;       // an edit: "m.new_content" (an object), else null
    std::string rel_type;          // any relation's type ("m.replace", "m.thread", ...)
    std::string related_event_id;  // any relation's event id

    std::vector<std::string> mentioned_user_ids;  // "m.mentions"."user_ids"
    bool mentions_room = false;                   // "m.mentions"."room" is true

    // A file message: "m.file", "m.image", "m.video" or "m.audio".
    bool is_file() const;
    // None for a content without a text "msgtype".
    static std::optional<RoomMessage> from_content(const json::Value& content);
};

struct Annotation {
    std::string event_id;
    std::string key;
    // None unless the content relates to an event with "m.annotation" and a text key.
    static std::optional<Annotation> from_content(const json::Value& content);
};

}  // namespace vrk::chat::matrix
