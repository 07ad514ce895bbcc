// Lenient reading of the members of homeserver JSON: a member of the wrong
// type reads as absent, never as an error, since one odd field in an event
// must not cost the answer it came in.
#pragma once

#include <string>
#include <string_view>

#include "core/json/strict_parse.hpp"

namespace vrk::chat::matrix {

// The member, or null when `object` is no object or lacks it.
const json::Value* member_of(const json::Value& object, std::string_view key);

// The text of a string member; empty when absent or not a string.
std::string text_member(const json::Value& object, std::string_view key);

}  // namespace vrk::chat::matrix
