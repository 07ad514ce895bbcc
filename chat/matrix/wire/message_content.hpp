// The contents of the events the chat client sends: messages (text, notice,
// emote, media with their info), the reply relation, edits, reactions and the
// media source of a file, written and read back as JSON text. Which content
// a feature sends is the feature's; these are the protocol's shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/strict_parse.hpp"

namespace vrk::chat::matrix {

// {"msgtype": msgtype, "body": body}, for "m.text", "m.notice" and "m.emote".
json::Value message_content(std::string_view msgtype, std::string_view body);

struct MediaInfo {
    std::string mimetype;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
};

// A file message ("m.file", "m.image", "m.video", "m.audio") pointing at the
// uploaded content: "body", "filename" when given, "url" and "info" with the
// members that are known.
json::Value media_content(std::string_view msgtype, std::string_view body, std::string_view filename,
                          std::string_view mxc_url, const MediaInfo& info);

// Makes the content a reply to `event_id`.
void add_reply(json::Value& content, std::string_view event_id);

// The content of an edit of `event_id`: the new content under "m.new_content"
// and, for clients that do not know edits, a copy whose body starts with "* ".
json::Value edit_content(std::string_view event_id, const json::Value& new_content);

// The content of an "m.reaction": an annotation of `event_id` with `key`.
json::Value reaction_content(std::string_view event_id, std::string_view key);

// The media source of a message: {"url": mxc} for a plain file or
// {"file": encrypted-file object} for a file of an encrypted room.
struct MediaSource {
    std::string url;   // the content URI, "mxc://server/id"
    json::Value file;  // the encrypted-file object; null for a plain file

    bool encrypted() const { return !file.is_null(); }
    std::string to_json_text() const;
    // None unless the text is an object with a text "url" or an object "file"
    // holding a text "url".
    static std::optional<MediaSource> from_json_text(std::string_view text);
    // The source named by a message content ("url" or "file"); none without one.
    static std::optional<MediaSource> of_content(const json::Value& content);
};

// The server and media id of "mxc://server/id"; none for another form.
struct ContentUri {
    std::string server;
    std::string media_id;
    static std::optional<ContentUri> parse(std::string_view uri);
};

}  // namespace vrk::chat::matrix
