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
// server cannot exhaust memory: the text of one line (literals aside), and one literal.
struct ParserLimits {
    std::size_t max_line = 16u << 20;
    std::size_t max_literal = 512u << 20;
};

class ResponseParser {
public:
    explicit ResponseParser(ParserLimits limits = {}) : limits_(limits) {}

    void feed(std::string_view bytes) { buffer_.append(bytes); }

    // The next whole response; nothing while more bytes are needed; a parse
    // failure when the bytes are not IMAP or break a limit (the stream is then
    // unusable).
    Outcome<std::optional<Response>> next();

private:
    ParserLimits limits_;
    std::string buffer_;
    std::size_t scanned_ = 0;                    // bytes of the current response known to be complete lines
    std::optional<std::size_t> literal_end_;     // where the literal being awaited ends
};

// Parses one complete response (every line and literal, the final line end
// included). Exposed for tests and for the parser above.
Outcome<Response> parse_response(std::string_view bytes);

}  // namespace vrk::mail::imap
