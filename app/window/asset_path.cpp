/*
 * Maps a request URI to candidate table keys in three steps: request_path isolates the path,
 * decoded_path decodes it, and key_attempts derives the keys through asset_key. The order matters,
 * because cutting the query before decoding lets an encoded "?" (%3F) stay part of a file name.
 */
#include "app/window/asset_path.hpp"

#include "core/text/percent_encoding.hpp"
#include "core/text/unicode.hpp"

namespace vrk::window {

std::string request_path(std::string_view uri, std::string_view origin) {
    const auto cut = uri.find_first_of("?#");
    if (cut != std::string_view::npos) uri = uri.substr(0, cut);
    if (!uri.starts_with(origin)) return {};
    std::string_view rest = uri.substr(origin.size());
    // "vrk://localhostile/…" is another host, not a path below ours.
    if (!rest.empty() && rest.front() != '/') return {};
    return std::string(rest);
}

// The trailing "/" goes before decoding, so "/a%20b/" becomes "a b". Dropping the first character
// relies on request_path, whose result is either empty or starts with "/".
std::string decoded_path(std::string_view path) {
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = text::repair_utf8(text::percent_decode(path));
    if (decoded.empty()) return "index.html";
    return decoded.substr(1);
}

std::string asset_key(std::string_view path) {
    std::string key;
    bool first = true;
    std::size_t start = 0;
    // The bound includes path.size(), so an empty path or one ending in a separator yields a last
    // empty component, which is skipped. For example, "./a//b\c/." gives "/./a/b/c".
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        const bool kept = !component.empty() && (component != "." || (first && start == 0));
        if (kept) {
            key += '/';
            key += component;
        }
        first = false;
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

// For "inbox" the keys are "/inbox", "/inbox.html", "/inbox/index.html" and "/index.html", so an
// unknown path still reaches the main page.
std::vector<KeyAttempt> key_attempts(const std::string& path) {
    return {
        {asset_key(path), {}},
        {asset_key(path + ".html"), "Asset `" + path + "` not found; fallback to " + path + ".html"},
        {asset_key(path + "/index.html"), "Asset `" + path + "` not found; fallback to " + path + "/index.html"},
        {"/index.html", "Asset `" + path + "` not found; fallback to index.html"},
    };
}

}  // namespace vrk::window
