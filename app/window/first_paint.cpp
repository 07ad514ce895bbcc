#include "app/window/first_paint.hpp"

#include <algorithm>

namespace vrk::window {
namespace {

constexpr std::string_view kSkeletonKey = "/index.html";

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A reference on the page's own origin as a table key, or empty: absolute
// paths and plain relative ones; anything with a scheme, "//host", a data or
// blob address, or a bare fragment is not ours to fetch.
std::string own_key(std::string_view ref) {
    ref = ref.substr(0, std::min(ref.find('?'), ref.find('#')));
    if (ref.empty() || ref.starts_with("//")) return {};
    const auto colon = ref.find(':');
    if (colon != std::string_view::npos && ref.find('/') > colon) return {};  // a scheme
    while (ref.starts_with("./")) ref.remove_prefix(2);
    if (ref.starts_with("/")) return std::string(ref);
    return ref.empty() ? std::string() : "/" + std::string(ref);
}

}  // namespace

std::vector<std::string> first_paint_keys(std::string_view page) {
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < page.size();) {
        // The next src= or href= attribute, as a whole name (not data-src=).
        const std::size_t src = page.find("src=", at);
        const std::size_t href = page.find("href=", at);
        const std::size_t found = std::min(src, href);
        if (found == std::string_view::npos) break;
        const std::size_t value = found + (found == src ? 4 : 5);
        at = value;
        if (found > 0 && is_name_char(page[found - 1])) continue;
        if (value >= page.size()) break;
        std::string_view ref;
        if (const char quote = page[value]; quote == '"' || quote == '\'') {
            const std::size_t end = page.find(quote, value + 1);
            if (end == std::string_view::npos) break;
            ref = page.substr(value + 1, end - value - 1);
            at = end + 1;
        } else {
            const std::size_t end = page.find_first_of(" \t\r\n>", value);
            ref = page.substr(value, end == std::string_view::npos ? std::string_view::npos : end - value);
            at = value + ref.size();
        }
        std::string key = own_key(ref);
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
    return keys;
}

std::size_t keep_first_paint(const AssetTable& table) {
    if (!table.keep(kSkeletonKey)) return 0;
    std::size_t kept = 1;
    const AssetBytes page = table.get(kSkeletonKey);
    for (const auto& key : first_paint_keys(*page))
        if (key != kSkeletonKey && table.keep(key)) ++kept;
    return kept;
}

}  // namespace vrk::window
