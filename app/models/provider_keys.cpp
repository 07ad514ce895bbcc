/*
 * Masks provider keys for display and turns a mask that comes back into the stored key. The mask's
 * prefix is what marks a key as masked, so masked_key, is_masked_key and restore_stored_key must
 * agree on it.
 */
#include "app/models/provider_keys.hpp"

#include "core/text/unicode.hpp"

namespace vrk::models {
namespace {

constexpr std::string_view kMask = "••••";
// Shorter keys show nothing of themselves.
constexpr std::size_t kShownFrom = 12;

// The key field of the configuration, whatever its kind.
std::string& key_of(gateway::GatewayConfig& config) {
    // The reference points into `config`, so callers can overwrite the key through it.
    return std::visit(
        [](auto& api) -> std::string& {
            if constexpr (std::is_same_v<std::decay_t<decltype(api)>, gateway::GigaChat>) return api.auth_key;
            else return api.api_key;
        },
        config.api);
}

// The same provider apart from its key: same kind, address and model.
bool same_settings(const gateway::GatewayConfig& a, const gateway::GatewayConfig& b) {
    if (a.api.index() != b.api.index()) return false;
    // Keys are cleared in copies because one side may hold a mask and the other the real key.
    gateway::GatewayConfig x = a, y = b;
    key_of(x).clear();
    key_of(y).clear();
    return x == y;
}

// The last `count` characters (UTF-8 continuation bytes stay with their lead).
std::string_view last_chars(std::string_view s, std::size_t count) {
    std::size_t start = s.size();
    while (start > 0 && count > 0) {
        --start;
        // Only a byte that is not a continuation byte counts: four two-byte letters give eight
        // bytes.
        if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) --count;
    }
    return s.substr(start);
}

}  // namespace

std::string masked_key(std::string_view key) {
    if (key.empty()) return {};
    const std::size_t chars = text::char_count(key);
    // Eleven characters give the bare mask; twelve give the mask and the last four, leaving eight
    // hidden.
    if (chars < kShownFrom) return std::string(kMask);
    return std::string(kMask) + std::string(last_chars(key, 4));
}

bool is_masked_key(std::string_view key) { return key.starts_with(kMask); }

gateway::Providers with_masked_keys(gateway::Providers list) {
    for (auto& entry : list.items) {
        auto& key = key_of(entry.config);
        key = masked_key(key);
    }
    return list;
}

void restore_stored_key(gateway::GatewayConfig& config, const gateway::Providers& stored,
                        const std::optional<std::string>& id) {
    auto& key = key_of(config);
    if (!key.empty() && !is_masked_key(key)) return;
    const std::string given = key;
    if (id) {
        for (const auto& entry : stored.items) {
            // An entry whose kind has changed is passed over, and the search goes on by mask
            // below.
            if (entry.id != *id || entry.config.api.index() != config.api.index()) continue;
            auto copy = entry.config;
            key = key_of(copy);
            return;
        }
    }
    // An empty key names no stored entry, so without a match by id it stays empty.
    if (!given.empty()) {
        for (const auto& entry : stored.items) {
            auto copy = entry.config;
            if (same_settings(copy, config) && masked_key(key_of(copy)) == given) {
                key = key_of(copy);
                return;
            }
        }
    }
    // probe_config relies on this: with an empty list a mask is cleared, and the difference tells
    // it to load the stored list.
    key.clear();
}

}  // namespace vrk::models
