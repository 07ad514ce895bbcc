// Reading members of Matrix event JSON as it comes from the homeserver, where
// any member may be missing or of another type than the protocol says. Each
// reader answers nothing for that instead of failing; what to do then is the
// caller's rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// The member `key` of `v`; nothing when `v` is no object or lacks it.
const json::Value* json_member(const json::Value& v, std::string_view key);
const json::Value* json_member(const json::Value* v, std::string_view key);

// The member when it is a string.
const std::string* json_string_member(const json::Value* v, std::string_view key);

// The member when it is a whole number from 0 up (a fraction, a negative
// number or one beyond 64 bits is none).
std::optional<std::uint64_t> json_count_member(const json::Value* v, std::string_view key);

// True when `array` is an array holding the string `s`; an empty `s` is never
// held, so an unknown user id matches no list.
bool json_array_holds_string(const json::Value* array, std::string_view s);

}  // namespace vrk::chat
