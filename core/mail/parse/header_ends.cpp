// One pass over the offsets in order; the source after each chosen line is read
// once, looking for the blank line that would have ended its block, however
// many lines of that block the parser reported.
#include "core/mail/parse/header_ends.hpp"

#include <algorithm>

namespace vrk::mail {
namespace {

// The line that ends just before `line_start`, without its line break.
std::string_view line_before(std::string_view raw, std::size_t line_start) {
    std::size_t end = line_start - 1;  // the '\n'
    if (end > 0 && raw[end - 1] == '\r') --end;
    const std::size_t previous_break = end == 0 ? std::string_view::npos : raw.rfind('\n', end - 1);
    const std::size_t start = previous_break == std::string_view::npos ? 0 : previous_break + 1;
    return raw.substr(start, end - start);
}

bool holds_blank_line(std::string_view s) {
    return s.find("\n\n") != std::string_view::npos || s.find("\n\r\n") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> with_header_ends(std::string_view raw, std::vector<std::int64_t> not_headers) {
    std::sort(not_headers.begin(), not_headers.end());
    std::string out;
    std::size_t copied = 0;
    std::optional<std::size_t> last_end;  // the line that settled the last block
    std::size_t searched = 0;             // no blank line between last_end and here
    for (const std::int64_t offset : not_headers) {
        if (offset <= 0 || static_cast<std::uint64_t>(offset) >= raw.size()) continue;
        const auto at = static_cast<std::size_t>(offset);
        if (raw[at - 1] != '\n') continue;
        if (last_end) {
            // A blank line may straddle the end of the part already searched.
            const std::size_t from = std::max(*last_end, searched >= 2 ? searched - 2 : 0);
            const bool same_block = at <= from || !holds_blank_line(raw.substr(from, at - from));
            searched = std::max(searched, at);
            if (same_block) continue;
        }
        last_end = searched = at;
        // The rest of a block that has no header to end stays as the parser read it.
        const std::string_view previous = line_before(raw, at);
        if (previous.empty() || previous.starts_with("--")) continue;
        out.append(raw, copied, at - copied);
        out += at >= 2 && raw[at - 2] == '\r' ? "\r\n" : "\n";
        copied = at;
    }
    if (copied == 0) return std::nullopt;
    out.append(raw, copied, std::string_view::npos);
    return out;
}

}  // namespace vrk::mail
