// Member lookups.
#include "chat/matrix/wire/json_members.hpp"

namespace vrk::chat::matrix {

// Looks members up so that a non-object, a missing key or a wrong type gives null or empty text.
// The pointer returned refers into `object` and must not outlive it.
const json::Value* member_of(const json::Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string text_member(const json::Value& object, std::string_view key) {
    const json::Value* value = member_of(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace vrk::chat::matrix
