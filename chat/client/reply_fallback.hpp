// The quoted text that Matrix clients put at the head of a reply's body for
// readers that do not know replies. The cache keeps the answer alone, as the
// reply relation already names the message answered.
#pragma once

#include <string>
#include <string_view>

namespace vrk::chat {

// A body beginning with "> " loses its leading lines that begin with ">" and
// one blank line after them; any other body is answered unchanged. Lines end
// at "\n" (a "\r" before it belongs to the break); the rest is joined with "\n".
std::string strip_reply_fallback(std::string_view body);

}  // namespace vrk::chat
