#include "core/facts/fact_answer.hpp"

#include <optional>
#include <string>

#include "core/text/unicode.hpp"

namespace vrk::facts {
namespace {

constexpr std::string_view kFence = "```";

std::string_view trim(std::string_view s) { return text::trim(s); }

// Removes the fence with "json" as often as it repeats at the start, then the
// bare fence at the start, then at the end.
std::string_view strip_fences(std::string_view s) {
    s = trim(s);
    while (s.starts_with("```json")) s.remove_prefix(kFence.size() + 4);
    while (s.starts_with(kFence)) s.remove_prefix(kFence.size());
    while (s.ends_with(kFence)) s.remove_suffix(kFence.size());
    return trim(s);
}

// Every complete top-level object from `s` on, read one by one; strings are
// followed so that a brace or an escaped quote inside one ends nothing.
Result<std::vector<KeyFact>> salvage(std::string_view s) {
    std::vector<KeyFact> facts;
    std::optional<std::string> last_error;
    bool in_string = false, escaped = false;
    int depth = 0;
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '"') in_string = false;
            else if (c == '\\') escaped = true;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            if (depth == 0) start = i;
            ++depth;
        } else if (c == '}') {
            if (depth == 0) continue;
            if (--depth == 0 && start) {
                auto fact = KeyFact::deserialize(s.substr(*start, i - *start + 1));
                if (fact) facts.push_back(std::move(*fact));
                else last_error = fact.error().text();
                start.reset();
            }
        }
    }
    if (!facts.empty()) return facts;
    return CoreError::other(last_error.value_or("ответ оборвался до первого пункта"));
}

}  // namespace

Result<std::vector<KeyFact>> read_fact_answer(std::string_view answer) {
    const std::string_view s = strip_fences(answer);
    const std::size_t open = s.find('[');
    if (open == std::string_view::npos) return CoreError::other("в ответе нет списка");
    const std::size_t close = s.rfind(']');
    const std::string_view candidate =
        close == std::string_view::npos || close < open ? s.substr(open) : s.substr(open, close - open + 1);
    if (auto whole = KeyFact::deserialize_list(candidate)) return whole;
    return salvage(s.substr(open));
}

}  // namespace vrk::facts
