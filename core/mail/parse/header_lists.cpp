/*
 * Pulls message ids out of header values and out of raw letter source. The source reader scans the
 * header block line by line, joins the folded lines of a Message-ID header, and passes the
 * repaired value to the list reader, which takes the ids from angle brackets.
 */
#include "core/mail/parse/header_lists.hpp"

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {

std::vector<std::string> header_text_list(std::optional<std::string_view> raw_value) {
    std::vector<std::string> ids;
    if (!raw_value) return ids;
    const std::string_view value = *raw_value;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = value.find('<', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = value.find('>', open + 1);
        // An unclosed "<" ends the scan, and ids found before it are kept.
        if (close == std::string_view::npos) break;
        const std::string_view id = text::trim(value.substr(open + 1, close - open - 1));
        if (!id.empty()) ids.emplace_back(id);
        at = close + 1;
    }
    // Without a usable bracketed id the whole trimmed value counts as one, so a bare "a@x" is
    // still read.
    if (ids.empty()) {
        const std::string_view whole = text::trim(value);
        if (!whole.empty()) ids.emplace_back(whole);
    }
    return ids;
}

std::optional<std::string> source_message_id(std::string_view raw) {
    std::optional<std::string> value;  // of the last Message-ID header seen, unfolded
    bool continuing = false;           // the header being read is a Message-ID
    std::size_t at = 0;
    while (at < raw.size()) {
        std::size_t end = raw.find('\n', at);
        if (end == std::string_view::npos) end = raw.size();
        std::string_view line = raw.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;  // the blank line that ends the header block
        if (line.front() == ' ' || line.front() == '\t') {
            // The flag is set only along with a value, so there is always a string to append to.
            if (continuing) value->append(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        continuing = colon != std::string_view::npos &&
                     text::equal_ignoring_ascii_case(text::trim(line.substr(0, colon)), "Message-ID");
        // A later Message-ID header replaces an earlier one.
        if (continuing) value = std::string(line.substr(colon + 1));
    }
    if (!value) return std::nullopt;
    auto ids = header_text_list(text::repair_utf8(*value));
    if (ids.empty()) return std::nullopt;
    // Of several ids in that header the last wins: "<a@x> <b@x>" gives "b@x".
    return std::move(ids.back());
}

}  // namespace vrk::mail
