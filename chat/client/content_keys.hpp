// The keys of message contents beyond the plain Matrix message types: the
// program's own (mail cards, forwards, call signals, meeting protocols, round
// video notes) and the Matrix voice-message extension. Their meaning is with
// the readers (event_conversion, media_notes) and writers (sent_contents, forwarding).
#pragma once

namespace vrk::chat {

inline constexpr const char* kMailCardKey = "com.vorna.mail";
inline constexpr const char* kForwardKey = "com.vorna.forward";
inline constexpr const char* kCallKey = "com.vorna.call";
inline constexpr const char* kProtocolKey = "com.vorna.protocol";
inline constexpr const char* kVideoNoteKey = "com.vorna.video_note";

// Makes an "m.audio" message a voice message, whatever its value.
inline constexpr const char* kVoiceKey = "org.matrix.msc3245.voice";
// The extensible-audio object holding "duration" and "waveform".
inline constexpr const char* kAudioKey = "org.matrix.msc1767.audio";

}  // namespace vrk::chat
