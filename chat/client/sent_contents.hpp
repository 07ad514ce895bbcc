// The message contents of the program's own that we send: mail cards, meeting
// protocols, voice messages and round video notes, as raw "m.room.message"
// content. Reading them back is event_conversion and media_notes; uploading
// and sending are the chat client's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// A mail card made by the front end, with the user's note (blank for none).
// The body is the summary "📧 Письмо «subject» — from", after the trimmed note
// and a blank line when there is a note; a subject or sender that is not a
// string counts as empty. The card itself goes along unchanged.
json::Value mail_card_content(const json::Value& card, std::string_view note);

// A meeting protocol: its text as a notice and the front end's card beside it.
json::Value protocol_content(std::string_view text, const json::Value& card);

// A voice message or video note after its upload.
struct UploadedNote {
    std::string file_name;
    std::string mime;  // the media type's essence, see media_type_essence
    std::uint64_t size = 0;
    std::string url;  // the content URI the upload answered
};

// "voice" (exactly) for a voice message; any other requested kind is a round
// video note, "videonote".
std::string_view note_kind(std::string_view requested);

// The content for the kind note_kind gives. From the front end's metadata it
// reads "duration" (whole milliseconds from 0, else 0), for voice "waveform"
// (any value, else []), for video "w" and "h" (any value, else 480) and
// "shape" (a string, else "round").
json::Value note_content(std::string_view kind, const UploadedNote& note, const json::Value& meta);

// "type/subtype" of a media type text in lower case, without its parameters;
// nothing when the text is no media type.
std::optional<std::string> media_type_essence(std::string_view mime);

}  // namespace vrk::chat
