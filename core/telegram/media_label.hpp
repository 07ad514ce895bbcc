// The Russian label of a Telegram message that carries media, as lists and
// prompts show it in place of the media. Showing the media is the page's.
#pragma once

#include <string>

#include "core/telegram/tg_message.hpp"

namespace vrk::telegram {

// The kind's label ("Фото", "Голосовое сообщение" …) with " · " and the text
// (white-space runs as single spaces) behind it when there is text; a file or
// audio without text shows its file name after ": ". An unknown kind gives the
// text alone, empty when there is none.
std::string tg_media_label(const TgMessage& message);

}  // namespace vrk::telegram
