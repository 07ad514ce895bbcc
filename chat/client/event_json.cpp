// Lenient member reading of Matrix event JSON; see event_json.hpp.
#include "chat/client/event_json.hpp"

namespace vrk::chat {

const json::Value* json_member(const json::Value& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    // The result points into `v` and lasts only as long as it does. A member holding JSON null is
    // still found, so a null pointer means absent.
    const auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// Accepting a null pointer lets lookups be nested without a test at each level.
const json::Value* json_member(const json::Value* v, std::string_view key) {
    return v ? json_member(*v, key) : nullptr;
}

const std::string* json_string_member(const json::Value* v, std::string_view key) {
    const json::Value* m = json_member(v, key);
    return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::uint64_t> json_count_member(const json::Value* v, std::string_view key) {
    const json::Value* m = json_member(v, key);
    if (!m) return std::nullopt;
    // Unsigned values go first, because one above the signed range, such as 18446744073709551615,
    // would not survive the signed read below.
    if (m->is_number_unsigned()) return m->get<std::uint64_t>();
    if (m->is_number_integer() && m->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(m->get<std::int64_t>());
    return std::nullopt;
}

bool json_array_holds_string(const json::Value* array, std::string_view s) {
    if (s.empty() || !array || !array->is_array()) return false;
    // Items of other types are skipped, and the match is exact, case included.
    for (const json::Value& item : *array)
        if (item.is_string() && item.get_ref<const std::string&>() == s) return true;
    return false;
}

}  // namespace vrk::chat
