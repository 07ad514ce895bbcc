// One pass over the offsets in order; between two chosen lines the source is
// read once, looking for the blank line that would have ended the block.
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
    std::optional<std::size_t> last_end;  // where the last block was ended
    for (const std::int64_t offset : not_headers) {
        if (offset <= 0 || static_cast<std::uint64_t>(offset) >= raw.size()) continue;
        const auto at = static_cast<std::size_t>(offset);
        if (raw[at - 1] != '\n') continue;
        if (last_end && (*last_end == at || !holds_blank_line(raw.substr(*last_end, at - *last_end)))) continue;
        const std::string_view previous = line_before(raw, at);
        if (previous.empty() || previous.starts_with("--")) continue;
        out.append(raw, copied, at - copied);
        out += at >= 2 && raw[at - 2] == '\r' ? "\r\n" : "\n";
        copied = at;
        last_end = at;
    }
    if (!last_end) return std::nullopt;
    out.append(raw, copied, std::string_view::npos);
    return out;
}

}  // namespace vrk::mail
