// Which links the application hands to the system's opener: web pages, new
// letters and a few Telegram links. Anything else (files, other schemes,
// scripts) is refused, so a link in a letter cannot start a program.
#pragma once

#include <string_view>

namespace vrk::commands {

// Begins with "https://", "http://", "mailto:", "tg://resolve?",
// "tg://openmessage?" or "tg://privatepost?", compared byte for byte.
bool is_openable_link(std::string_view url);

}  // namespace vrk::commands
