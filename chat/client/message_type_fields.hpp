// The Matrix message types the chat cache keeps and the row columns each one
// fills: kind and text, and for files, pictures, video and audio also the file
// name, type, size and media source. Voice and video notes, replies and the
// program's own content keys are read elsewhere (media_notes, event_conversion).
#pragma once

#include <optional>
#include <string>

#include "chat/client/message_row.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// Fills kind, body, file_name, mime, size and media of `row` from a message
// content ("msgtype" "m.text", "m.notice", "m.emote", "m.file", "m.image",
// "m.video" or "m.audio") and answers true. Any other type (location, server
// notice, verification request, custom), or a content without a string "body"
// as every message type must have, answers false and leaves `row` as it was.
bool message_type_fields(const json::Value& content, MessageRow& row);

// The "body" text of a message content of any type; nothing without one.
std::optional<std::string> content_body_text(const json::Value& content);

}  // namespace vrk::chat
