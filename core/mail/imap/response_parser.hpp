// Reads IMAP responses out of the byte stream as it arrives: bytes go in by
// feed(), whole responses come out of next() once every line and literal of one
// is there. Knows nothing of sockets; the client feeds it what it reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/imap/failure.hpp"
#include "core/mail/imap/response.hpp"

namespace vrk::mail::imap {

// Bounds on what one response may make us hold, so that a broken or hostile
// server cannot exhaust memory or the stack. A command may read its answer under
// tighter ones (a FETCH of the first bytes of letters needs no literal of 512 MiB).
struct ParserLimits {
    // The text of one line, literals aside: a SEARCH of a folder of two million
    // letters is about this long; no other answer comes near.
    std::size_t max_line = 16u << 20;
    // One literal: a whole letter, attachments included.
    std::size_t max_literal = 512u << 20;
    // All the lines and literals of one response: one literal at its bound and
    // the line around it. Several literals of one response share it.
    std::size_t max_response = (512u << 20) + (16u << 20);
    // The values of one response, list members included. A line at max_line holds
    // at most about 2.2 million distinct UIDs (they need ever more digits), so a
    // real SEARCH stays below this; "1 1 1 …" would make 8 million values of
    // 64 bytes each out of 16 MiB.
    std::size_t max_values = 1u << 21;
    // Lists inside lists. The deepest real answer is a BODYSTRUCTURE, a few
    // levels per MIME level, and letters nest a handful of those; reading
    // deeper costs stack for every level.
    std::size_t max_depth = 256;
};

class ResponseParser {
public:
    explicit ResponseParser(ParserLimits limits = {}) : limits_(limits) {}

    void feed(std::string_view bytes) { buffer_.append(bytes); }

    // Bounds for the responses read from now on.
    void set_limits(ParserLimits limits) { limits_ = limits; }
    const ParserLimits& limits() const { return limits_; }

    // The next whole response; nothing while more bytes are needed; a parse
    // failure when the bytes are not IMAP or break a limit (the stream is then
    // unusable).
    Outcome<std::optional<Response>> next();

private:
    ParserLimits limits_;
    std::string buffer_;
    std::size_t scanned_ = 0;                    // bytes of the current response known to be complete lines
    std::size_t searched_ = 0;                   // bytes of the line after scanned_ known to hold no line end
    std::optional<std::size_t> literal_end_;     // where the literal being awaited ends
};

// Parses one complete response (every line and literal, the final line end
// included) under the limits' bounds on values and nesting. Exposed for tests
// and for the parser above.
Outcome<Response> parse_response(std::string_view bytes, const ParserLimits& limits = {});

}  // namespace vrk::mail::imap
