// Texts gathered from run-time JSON values: the words of a meeting protocol for
// its digest, the names of its people, the string items of a synced list. The
// values are read as they are; nothing here validates a record's shape.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/strict_parse.hpp"

namespace vrk::mail {

// Appends every non-empty string inside `value`, depth first (object members in
// ascending byte order of their names), except strings standing under a key
// that names an identifier or a state ("id", "whoId", "status", …; exact case).
// Array elements stand under the array's own key.
void json_collect_texts(const json::Value& value, std::string_view key, std::vector<std::string>& out);

// The "name" string of every item that is an object with one, in order.
std::vector<std::string> json_item_names(const std::vector<json::Value>& items);

// Every item that is a string, lower-cased, in order.
std::vector<std::string> json_string_items(const std::vector<json::Value>& items);

}  // namespace vrk::mail
