/*
 * Cuts calendar text in two stages: unfold_lines rebuilds the logical lines, then
 * split_content_line cuts one of them into name, parameters and value. The order matters, since a
 * fold may fall inside a name or a quoted value. Names pass through upper_keyword on the way,
 * which is why first_param can compare keys exactly. No state is kept between calls.
 */
#include "core/calendar/ics/content_lines.hpp"

#include <algorithm>

#include "core/text/unicode.hpp"

namespace vrk::calendar {
namespace {

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Pieces of the part before the value separator, cut at semicolons outside
// double quotes: a quoted common name such as "Иванов; Иван" stays whole
// instead of losing everything after its semicolon.
std::vector<std::string_view> name_pieces(std::string_view head) {
    std::vector<std::string_view> pieces;
    bool quoted = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '"') quoted = !quoted;
        if (head[i] == ';' && !quoted) {
            pieces.push_back(head.substr(from, i - from));
            from = i + 1;
        }
    }
    // Pushed even when empty, so there is at least one piece and front() in split_content_line is
    // valid: the line ":x" has an empty name.
    pieces.push_back(head.substr(from));
    return pieces;
}

std::string_view strip_quotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string upper_keyword(std::string_view s) {
    if (!is_ascii(s)) return text::to_upper(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::vector<std::string> unfold_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The bound includes text.size(): after "A\n" a last pass starts at 2, finds an empty piece
    // and drops it.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(at, end - at);
        // Only the CR of a CR LF pair belongs to the break.
        if (end < text.size() && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        at = end + 1;
        // Dropped before the fold test, so "A\n\n B" still joins into "AB".
        if (piece.empty()) continue;
        // A fold with no line before it has nothing to join and becomes a line of its own, its
        // leading space or tab kept.
        if ((piece.front() == ' ' || piece.front() == '\t') && !lines.empty())
            lines.back().append(piece.substr(1));
        else
            lines.emplace_back(piece);
    }
    return lines;
}

std::optional<ContentLine> split_content_line(std::string_view line) {
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A quote left open hides every later colon, so such a line can end here too.
    if (colon == std::string_view::npos) return std::nullopt;

    ContentLine out;
    const auto pieces = name_pieces(line.substr(0, colon));
    out.name = upper_keyword(pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        // Only the first "=" separates: X=a=b gives the value a=b.
        const std::size_t eq = pieces[i].find('=');
        if (eq == std::string_view::npos) continue;
        out.params.emplace_back(upper_keyword(pieces[i].substr(0, eq)),
                                std::string(strip_quotes(pieces[i].substr(eq + 1))));
    }
    out.value = std::string(line.substr(colon + 1));
    return out;
}

// The pointer leads into params and is valid only while that list lives unchanged.
const std::string* first_param(const IcalParams& params, std::string_view name) {
    for (const auto& [key, value] : params)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace vrk::calendar
