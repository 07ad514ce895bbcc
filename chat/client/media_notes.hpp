// Voice messages and round video notes among received audio and video, and
// the small JSON record the front end draws media from: duration, waveform,
// shape. Voice messages follow the Matrix extensible-audio and voice-message
// forms; a round video note is a video whose content has our own mark.
#pragma once

#include "chat/client/message_row.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// Given the raw content and the row after message_type_fields: an "audio" with
// the voice key becomes "voice" with {"duration", "waveform"}, a "video" with
// the video-note key becomes "videonote" with {"duration", "shape"} (both with
// an empty body), and another "video" with a known duration gets {"duration"}
// as media_meta. Anything else is left as it is. Durations are milliseconds;
// one that is not a whole number from 0 up counts as unknown.
void media_meta_from_content(const json::Value& content, MessageRow& row);

}  // namespace vrk::chat
