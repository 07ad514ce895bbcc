// Chat messages as lines of a model prompt: who spoke, when and what, the
// newest kept within a character budget. Where the lines come from (Telegram,
// the organisation's chats) is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrk::chat {

struct ChatLine {
    std::string who;
    std::string text;
    std::int64_t ts = 0;  // milliseconds since the Unix epoch
    bool mine = false;    // the user's own message
    bool operator==(const ChatLine&) const = default;
};

// "[dd.mm HH:MM] who (вы): text" in local time, line breaks of the text as
// spaces and the text cut to 1500 characters; from the newest line back while
// the characters (one more per line) stay within `budget`, the newest always
// kept; joined oldest first with line breaks.
std::string chat_transcript_lines(const std::vector<ChatLine>& lines, std::size_t budget);

}  // namespace vrk::chat
