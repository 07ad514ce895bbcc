#include "core/mail/parse/header_lists.hpp"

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
        if (close == std::string_view::npos) break;
        const std::string_view id = text::trim(value.substr(open + 1, close - open - 1));
        if (!id.empty()) ids.emplace_back(id);
        at = close + 1;
    }
    if (ids.empty()) {
        const std::string_view whole = text::trim(value);
        if (!whole.empty()) ids.emplace_back(whole);
    }
    return ids;
}

}  // namespace vrk::mail
