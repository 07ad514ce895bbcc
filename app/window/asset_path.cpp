#include "app/window/asset_path.hpp"

#include "core/text/unicode.hpp"

namespace vrk::window {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string request_path(std::string_view uri, std::string_view origin) {
    const auto cut = uri.find_first_of("?#");
    if (cut != std::string_view::npos) uri = uri.substr(0, cut);
    if (!uri.starts_with(origin)) return {};
    std::string_view rest = uri.substr(origin.size());
    // "vrk://localhostile/…" is another host, not a path below ours.
    if (!rest.empty() && rest.front() != '/') return {};
    return std::string(rest);
}

std::string decoded_path(std::string_view path) {
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = text::repair_utf8(percent_decode(path));
    if (decoded.empty()) return "index.html";
    return decoded.substr(1);
}

std::string asset_key(std::string_view path) {
    std::string key;
    bool first = true;
    std::size_t start = 0;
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

std::vector<KeyAttempt> key_attempts(const std::string& path) {
    return {
        {asset_key(path), {}},
        {asset_key(path + ".html"), "Asset `" + path + "` not found; fallback to " + path + ".html"},
        {asset_key(path + "/index.html"), "Asset `" + path + "` not found; fallback to " + path + "/index.html"},
        {"/index.html", "Asset `" + path + "` not found; fallback to index.html"},
    };
}

}  // namespace vrk::window
