// MessageRow: one row of a mailbox chat cache's messages table, as the event
// conversion fills it from a timeline event and the sending paths fill it for
// a message just sent. Writing and reading the row belong to the chat cache.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::chat {

struct MessageRow {
    std::string event_id;
    std::string room_id;
    std::string sender;       // chat user id
    std::string sender_name;  // display name in the room at the time of storing
    std::int64_t ts = 0;      // Unix milliseconds
    // "text", "notice", "emote", "file", "image", "video", "audio", "voice",
    // "videonote", "call", "protocol" or "undecryptable".
    std::string kind;
    std::string body;  // the text, or a media message's caption
    std::string file_name;
    std::string mime;
    std::uint64_t size = 0;  // bytes
    std::string media;       // JSON text of the media source: {"url": ...} or {"file": ...}
    bool mine = false;
    std::string reply_to;  // event id of the message answered; empty when none
    bool deleted = false;
    bool mention = false;    // the message names the user or the whole room
    std::string mail;        // JSON text of an attached mail card
    std::string media_meta;  // JSON text: call signal, protocol card, voice or video-note metadata
    std::string fwd;         // JSON text of the forward marker

    bool operator==(const MessageRow&) const = default;
};

}  // namespace vrk::chat
