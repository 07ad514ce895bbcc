#include "app/updater/not_found_text.hpp"

#include <string>

#include "core/text/ascii_case.hpp"

namespace vrk::updater {

bool is_not_found_text(std::string_view text) {
    if (text.find("404") != std::string_view::npos) return true;
    // Only ASCII letters fold: the servers' own words are English.
    return text::ascii_lower(text).find("not found") != std::string::npos;
}

}  // namespace vrk::updater
