// Reading the sign-in code out of the letter the organisation's chat service
// mails. Finding the letter is the mailbox's (core/mail/imap/login_code.hpp);
// what the code is sent to is the chat sign-in's.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vrk::chat {

// The text the service puts before the code in every code letter.
inline constexpr std::string_view kChatLoginCodeMarker = "Код входа в чаты Ворна:";

// The ASCII digits after the first marker, wherever they stand (the service
// may group them, "123 456"), when there are exactly six; else none. Digits
// before the marker do not count.
std::optional<std::string> extract_chat_login_code(std::string_view text);

// Whether the text carries a login code that is not among the tried ones.
bool is_unused_login_code(const std::set<std::string>& tried, std::string_view text);

}  // namespace vrk::chat
