#include "app/updater/not_found_text.hpp"

#include <string>

namespace vrk::updater {

bool is_not_found_text(std::string_view text) {
    if (text.find("404") != std::string_view::npos) return true;
    // Only ASCII letters fold: the servers' own words are English.
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find("not found") != std::string::npos;
}

}  // namespace vrk::updater
