// The framing of server-sent events, as model providers stream their answers:
// body pieces in, complete events out, whatever the network's cut between the
// pieces (inside a line, a "\r\n" or a UTF-8 character). What an event means
// belongs to each provider's reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::gateway {

struct SseEvent {
    std::optional<std::string> event;  // the last "event:" line's value
    std::string data;                  // the "data:" values joined with "\n"

    bool operator==(const SseEvent&) const = default;
};

// An unfinished event may hold at most this many bytes: a peer that never
// ends its event would otherwise grow the reader without bound.
inline constexpr std::size_t kMaxPendingEvent = 4 * 1024 * 1024;

// What one response's reader keeps between pieces.
struct SseReader {
    std::string pending;      // decoded text not yet cut into events
    std::string utf8_tail;    // the first bytes of a character still arriving
    bool held_cr = false;     // the last piece ended with "\r"
    bool overflowed = false;  // an event outgrew kMaxPendingEvent; the stream is broken
};

// The events completed by this piece, in order. Bytes that are not UTF-8
// become U+FFFD. Once `overflowed` is set, nothing more is read.
std::vector<SseEvent> sse_events(SseReader& reader, std::string_view piece);

}  // namespace vrk::gateway
