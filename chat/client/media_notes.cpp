// Voice and video-note recognition; see media_notes.hpp.
#include "chat/client/media_notes.hpp"

#include <cstdint>
#include <optional>

#include "chat/client/content_keys.hpp"
#include "chat/client/event_json.hpp"
#include "core/json/writer.hpp"

namespace vrk::chat {

namespace {

// Turns a row already typed "audio" or "video" into its voice or video-note form.
// media_meta_from_content reads the duration once through duration_of, which prefers "info" and
// falls back to the audio key's object, and the first branch that matches fills the row and
// returns.
std::optional<std::uint64_t> duration_of(const json::Value& content) {
    if (auto d = json_count_member(json_member(content, "info"), "duration")) return d;
    return json_count_member(json_member(content, kAudioKey), "duration");
}

}  // namespace

void media_meta_from_content(const json::Value& content, MessageRow& row) {
    if (row.kind != "audio" && row.kind != "video") return;
    const std::optional<std::uint64_t> duration = duration_of(content);

    if (row.kind == "audio") {
        // Leaves before media_meta is touched, so plain audio gets no record even with a known
        // duration, unlike plain video below.
        if (!json_member(content, kVoiceKey)) return;
        const json::Value* waveform = json_member(json_member(content, kAudioKey), "waveform");
        row.kind = "voice";
        row.body.clear();
        row.media_meta = json::to_json_text(json::Value{
            {"duration", duration.value_or(0)},
            {"waveform", waveform ? *waveform : json::Value::array()},
        });
        return;
    }
    if (const json::Value* note = json_member(content, kVideoNoteKey)) {
        const std::string* shape = json_string_member(note, "shape");
        row.kind = "videonote";
        row.body.clear();
        row.media_meta = json::to_json_text(json::Value{
            {"duration", duration.value_or(0)},
            {"shape", shape ? *shape : "round"},
        });
        return;
    }
    // Tests for presence, not for the number: a duration of 0 is written as {"duration": 0}, while
    // an unknown one leaves media_meta untouched.
    if (duration) row.media_meta = json::to_json_text(json::Value{{"duration", *duration}});
}

}  // namespace vrk::chat
