/*
 * Gathers strings from JSON values of unknown shape. The collector walks a value recursively and
 * hands each string the name of the nearest object member above it, or the caller's key at the
 * top, which decides whether the string is kept. The two list functions look only at the items
 * themselves and pass over those of another type.
 */
#include "core/mail/parse/json_texts.hpp"

#include <array>
#include <algorithm>

#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// Identifiers and states carry no words worth a digest.
constexpr std::array<std::string_view, 9> kSkippedKeys = {
    "id", "whoId", "hostId", "roomId", "callId", "status", "speaker", "outcome", "accountId",
};

bool skipped(std::string_view key) {
    return std::find(kSkippedKeys.begin(), kSkippedKeys.end(), key) != kSkippedKeys.end();
}

}  // namespace

void json_collect_texts(const json::Value& value, std::string_view key, std::vector<std::string>& out) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        // A skipped key bars only strings directly under it or in its arrays: in {"id": [{"text":
        // "a"}]} the "a" stands under "text" and is collected.
        if (!s.empty() && !skipped(key)) out.push_back(s);
    } else if (value.is_array()) {
        for (const auto& item : value) json_collect_texts(item, key, out);
    } else if (value.is_object()) {
        // The value's map keeps member names in ascending byte order already.
        for (const auto& [name, member] : value.items()) json_collect_texts(member, name, out);
    }
}

std::vector<std::string> json_item_names(const std::vector<json::Value>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        const auto name = item.find("name");
        if (name != item.end() && name->is_string()) names.push_back(name->get<std::string>());
    }
    return names;
}

std::vector<std::string> json_string_items(const std::vector<json::Value>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items) {
        if (item.is_string()) texts.push_back(text::to_lower(item.get_ref<const std::string&>()));
    }
    return texts;
}

}  // namespace vrk::mail
