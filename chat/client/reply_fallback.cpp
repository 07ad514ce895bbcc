// Removing a reply's quoted fallback; see reply_fallback.hpp.
#include "chat/client/reply_fallback.hpp"

#include <vector>

#include "core/text/unicode.hpp"

namespace vrk::chat {

namespace {

// Cuts the quoted head off a reply by splitting the body into lines and joining those after the
// quote. body_lines answers views into the caller's text, which must outlive them. "> a\n\nb\r\nc"
// splits into "> a", "", "b", "c" and comes out as "b\nc".
std::vector<std::string_view> body_lines(std::string_view body) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        body.remove_prefix(end + 1);
    }
}

}  // namespace

std::string strip_reply_fallback(std::string_view body) {
    if (!body.starts_with("> ")) return std::string(body);

    const std::vector<std::string_view> lines = body_lines(body);
    std::size_t first = 0;
    while (first < lines.size() && lines[first].starts_with('>')) ++first;
    // Drops a single blank line; further ones belong to the answer and stay.
    if (first < lines.size() && text::trim(lines[first]).empty()) ++first;

    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace vrk::chat
