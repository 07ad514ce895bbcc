#include "app/shell/secret_mask.hpp"

#include "core/text/pattern.hpp"

namespace vrk::shell {
namespace {

// Group 1 the key word (also inside a longer word: "mytoken"), group 2 the
// separator, group 3 the value, an authorisation scheme word included.
const text::Pattern& secret_pattern() {
    static const text::Pattern pattern(
        R"((?i)((?:access_|refresh_)?token|password|passwd|пароль|secret|api[_-]?hash|api[_-]?key|authorization|bearer|cookie)("?\s*[:=]\s*"?|\s+)((?:Bearer\s+)?[^\s",;]{6,}))");
    return pattern;
}

}  // namespace

std::string mask_secrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        auto match = secret_pattern().first_match(rest);
        if (!match) break;
        out.append(rest.substr(0, match->start()));
        out.append(match->group(rest, 1).value_or(""));
        out.append(match->group(rest, 2).value_or(""));
        out.append("•••");
        at += match->end();
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

}  // namespace vrk::shell
