/*
 * Tests a trimmed, lower-case copy of the name against the address's local part, from the
 * strictest match to the loosest, and returns the untouched original if no test rejects it.
 */
#include "app/commands/display_name.hpp"

#include <algorithm>

#include "core/text/unicode.hpp"

namespace vrk::commands {
namespace {

std::string without(std::string text, std::string_view drop) {
    std::erase_if(text, [&](char c) { return drop.find(c) != std::string_view::npos; });
    return text;
}

}  // namespace

std::optional<std::string> accept_display_name(std::optional<std::string> name, std::string_view address) {
    if (!name) return std::nullopt;
    const std::string_view trimmed = text::trim(*name);
    if (trimmed.empty()) return std::nullopt;
    const std::string folded = text::to_lower(trimmed);
    // Without an "@" the whole address counts as the local part.
    const std::string local = text::to_lower(address.substr(0, address.find('@')));
    if (folded.find('@') != std::string::npos || folded.find('=') != std::string::npos) return std::nullopt;
    if (folded == local) return std::nullopt;
    std::string dotted = folded;
    std::replace(dotted.begin(), dotted.end(), ' ', '.');
    if (dotted == local) return std::nullopt;
    // Catches "Sales Team" for sales-team@: both sides become "salesteam", though "sales.team" did
    // not match above.
    if (without(folded, " ") == without(local, "-._")) return std::nullopt;
    return name;
}

}  // namespace vrk::commands
