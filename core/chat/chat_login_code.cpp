/*
 * Pulls a six-digit code out of a letter's text by scanning what follows the marker, and tells
 * whether that code is still untried.
 */
#include "core/chat/chat_login_code.hpp"

namespace vrk::chat {

namespace {
constexpr std::size_t kCodeDigits = 6;
}

std::optional<std::string> extract_chat_login_code(std::string_view text) {
    const std::size_t at = text.find(kChatLoginCodeMarker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string code;
    // Other characters are skipped up to the end of the text, so "123 456" gives 123456, while
    // "123456, 10 minutes" meets a seventh digit and gives none.
    for (char c : text.substr(at + kChatLoginCodeMarker.size())) {
        if (c < '0' || c > '9') continue;
        // More digits than a code has: not a code letter of ours.
        if (code.size() == kCodeDigits) return std::nullopt;
        code += c;
    }
    if (code.size() != kCodeDigits) return std::nullopt;
    return code;
}

bool is_unused_login_code(const std::set<std::string>& tried, std::string_view text) {
    auto code = extract_chat_login_code(text);
    return code && !tried.contains(*code);
}

}  // namespace vrk::chat
