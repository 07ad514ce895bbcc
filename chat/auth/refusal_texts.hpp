// The Russian explanations that replace the homeserver's refusals of room
// creation and invitations. They take what a failed homeserver request
// carries (the Matrix error code when the server answered with one, and the
// failure's own text), so they serve whichever request code raised it.
#pragma once

#include <optional>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::chat {

// A guest of the organisation may not create chats, calls or meetings: an
// "M_FORBIDDEN" says so in words the user can act on; any other failure
// keeps its own text. Always the chat kind.
CoreError guest_refusal_text(std::optional<std::string_view> errcode, std::string_view text);

// An invitation the server refused with "M_FORBIDDEN": already in the chat,
// not allowed to invite, or an outsider invited into an internal chat,
// chosen by the server's text; any other failure keeps its own text. Always
// the chat kind.
CoreError invite_error_text(std::optional<std::string_view> errcode, std::string_view text);

}  // namespace vrk::chat
