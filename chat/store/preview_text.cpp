/*
 * Picks the preview line by the message's kind. Media kinds go through with_file_name and ignore
 * the body, a call looks into the body only to choose among fixed lines, and a kind not named here
 * falls through to collapsed.
 */
#include "chat/store/preview_text.hpp"

#include "core/text/unicode.hpp"

namespace vrk::chat {
namespace {

// Long enough for the chat list's line; the list cuts it further on screen.
constexpr std::size_t kPreviewChars = 120;

std::string with_file_name(std::string_view icon, std::string_view file_name) {
    std::string line(icon);
    line += ' ';
    line += file_name.empty() ? std::string_view("файл") : file_name;
    return line;
}

// The loop stops past 480 bytes. A UTF-8 character takes at most 4 bytes, so by then the line
// holds more than 120 characters and the early stop cannot shorten the result.
std::string collapsed(std::string_view body) {
    std::string line;
    for (std::string_view piece : text::white_space_pieces(body)) {
        if (!line.empty()) line += ' ';
        line += piece;
        // Cutting early keeps a long body from being copied whole.
        if (line.size() > kPreviewChars * 4) break;
    }
    return std::string(text::prefix_chars(line, kPreviewChars));
}

}  // namespace

std::string preview_text(std::string_view kind, std::string_view body, std::string_view file_name) {
    if (kind == "file") return with_file_name("📎", file_name);
    if (kind == "image") return with_file_name("🖼", file_name);
    if (kind == "video") return with_file_name("🎬", file_name);
    if (kind == "audio") return with_file_name("🎵", file_name);
    if (kind == "voice") return "🎤 Голосовое сообщение";
    if (kind == "call") {
        // Matches a word stem, so different endings fit, but only in lower case.
        if (body.find("заверш") != std::string_view::npos) return "📞 Звонок завершён";
        if (body.find("отмен") != std::string_view::npos) return "📞 Вызов отменён";
        return "📞 Звонок";
    }
    if (kind == "protocol") return "📄 Протокол встречи";
    if (kind == "videonote") return "📹 Видеосообщение";
    if (kind == "undecryptable") return "🔒 Сообщение пока не расшифровано";
    return collapsed(body);
}

}  // namespace vrk::chat
