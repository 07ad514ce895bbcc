/*
 * Finds the label by the message's kind, then picks what follows it: the text first, else a file
 * name, else nothing. The text is put on one line before that choice, so text of white space alone
 * counts as none.
 */
#include "core/telegram/media_label.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/mail/parse/white_space_words.hpp"

namespace vrk::telegram {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kLabels = {{
    {"geo", "Место"},
    {"file", "Файл"},
    {"poll", "Опрос"},
    {"photo", "Фото"},
    {"image", "Картинка"},
    {"video", "Видео"},
    {"voice", "Голосовое сообщение"},
    {"audio", "Аудио"},
    {"sticker", "Стикер"},
    {"contact", "Контакт"},
    {"videonote", "Видеосообщение"},
}};

// Spaces go only between pieces, so white space at either end vanishes: " a  b " becomes "a b".
std::string collapsed(std::string_view text) {
    std::string out;
    for (std::string_view piece : mail::split_at_white_space(text)) {
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

}  // namespace

std::string tg_media_label(const TgMessage& message) {
    const std::string text = collapsed(message.text);
    std::string_view label;
    for (const auto& [kind, name] : kLabels)
        if (kind == message.kind) label = name;
    if (label.empty()) return text;
    // Text wins over the file name: a file a.pdf with the text "see" gives "Файл · see".
    if (!text.empty()) return std::string(label) + " · " + text;
    if ((message.kind == "file" || message.kind == "audio") && !message.file.empty())
        return std::string(label) + ": " + message.file;
    return std::string(label);
}

}  // namespace vrk::telegram
