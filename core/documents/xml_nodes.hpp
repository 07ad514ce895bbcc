// Finding elements and attributes of a parsed office XML part by their local
// names, whatever namespace prefix the writing program chose ("x:c" and "c"
// are the same cell). Only for the spreadsheet readers' DOM walks.
#pragma once

#include <pugixml.hpp>

#include <string_view>

namespace vrk::documents {

// The name without its "prefix:".
std::string_view local_name(std::string_view name);

bool named(const pugi::xml_node& node, std::string_view local);

// The first child element with that local name; an empty node when none.
pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local);

// The value of the first attribute with that local name; empty when none.
std::string_view attribute_named(const pugi::xml_node& node, std::string_view local);

}  // namespace vrk::documents
