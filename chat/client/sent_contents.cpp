// Contents of the program's own for sending; see sent_contents.hpp.
#include "chat/client/sent_contents.hpp"

#include "chat/client/content_keys.hpp"
#include "chat/client/event_json.hpp"
#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chat {

namespace {

// The front end draws a note 480 pixels wide and high unless it says otherwise.
constexpr int kNoteSidePixels = 480;

// Returns a copy, so the text does not depend on how long the card lives.
std::string string_or_empty(const json::Value& v, std::string_view key) {
    const std::string* s = json_string_member(&v, key);
    return s ? *s : std::string();
}

// The member goes over as it is, whatever its type; the fallback is used only when the lookup
// finds none.
json::Value member_or(const json::Value& v, std::string_view key, json::Value fallback) {
    const json::Value* m = json_member(v, key);
    return m ? *m : std::move(fallback);
}

// A token of a media type: letters, digits and the few signs the HTTP token
// allows.
bool is_token(std::string_view s) {
    // Without this the loop would pass an empty text, and "image/" would count as a media type.
    if (s.empty()) return false;
    for (const char c : s) {
        // Plain ranges do not depend on the locale and take negative char values, such as UTF-8
        // bytes where char is signed.
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace

json::Value mail_card_content(const json::Value& card, std::string_view note) {
    std::string body =
        "📧 Письмо «" + string_or_empty(card, "subject") + "» — " + string_or_empty(card, "from");
    // A note of blanks alone trims to nothing and leaves the summary as the whole body.
    if (const std::string_view trimmed = text::trim(note); !trimmed.empty())
        body = std::string(trimmed) + "\n\n" + body;
    return json::Value{{"msgtype", "m.text"}, {"body", std::move(body)}, {kMailCardKey, card}};
}

json::Value protocol_content(std::string_view text, const json::Value& card) {
    return json::Value{{"msgtype", "m.notice"}, {"body", text}, {kProtocolKey, card}};
}

// Both answers are views of literals, so the result stays valid after the requested text is gone.
// The match is exact: "Voice" gives "videonote".
std::string_view note_kind(std::string_view requested) {
    return requested == "voice" ? "voice" : "videonote";
}

json::Value note_content(std::string_view kind, const UploadedNote& note, const json::Value& meta) {
    const std::uint64_t duration = json_count_member(&meta, "duration").value_or(0);
    // The kind is normalised here again, so a caller may pass the front end's raw text.
    if (note_kind(kind) == "voice") {
        return json::Value{
            {"msgtype", "m.audio"},
            {"body", "Голосовое сообщение"},
            {"filename", note.file_name},
            {"url", note.url},
            {"info", {{"mimetype", note.mime}, {"size", note.size}, {"duration", duration}}},
            {kAudioKey,
             {{"duration", duration},
              {"waveform", member_or(meta, "waveform", json::Value::array())}}},
            {kVoiceKey, json::Value::object()},
        };
    }
    const std::string* shape = json_string_member(&meta, "shape");
    return json::Value{
        {"msgtype", "m.video"},
        {"body", "Видеосообщение"},
        {"filename", note.file_name},
        {"url", note.url},
        {"info",
         {{"mimetype", note.mime},
          {"size", note.size},
          {"duration", duration},
          {"w", member_or(meta, "w", kNoteSidePixels)},
          {"h", member_or(meta, "h", kNoteSidePixels)}}},
        {kVideoNoteKey, {{"shape", shape ? *shape : "round"}}},
    };
}

std::optional<std::string> media_type_essence(std::string_view mime) {
    // Without a ';' find gives npos and substr takes the whole text. " Audio/OGG; codecs=opus" is
    // cut and trimmed to "Audio/OGG", which ends as "audio/ogg".
    const std::string_view essence = text::trim(mime.substr(0, mime.find(';')));
    const std::size_t slash = essence.find('/');
    // The npos test is needed: for "audio" npos + 1 wraps to 0, so both parts would be the whole
    // text and pass. A second slash fails, as in "a/b/c", because '/' is no token sign.
    if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
        !is_token(essence.substr(slash + 1)))
        return std::nullopt;
    return text::ascii_lower(essence);
}

}  // namespace vrk::chat
