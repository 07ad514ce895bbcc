/*
 * Substitutes and joins plain texts by building a new string, leaving the inputs untouched.
 */
#include "core/text/replace.hpp"

namespace vrk::text {

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    // An empty text is found at 0 every time, so the loop below would never end.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from)) {
        out.append(s.substr(0, at)).append(to);
        // Searching on after the match keeps matches from overlapping: "aa" is replaced once in
        // "aaa".
        s.remove_prefix(at + from.size());
    }
    out.append(s);
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace vrk::text
