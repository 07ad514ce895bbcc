/*
 * Looks up XML nodes and attributes with the namespace prefix cut off; both searches compare
 * through local_name and take the first match in document order.
 */
#include "core/documents/xml_nodes.hpp"

namespace vrk::documents {

std::string_view local_name(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool named(const pugi::xml_node& node, std::string_view local) {
    // The type test keeps out nodes that carry a name but are not elements, such as the `<?xml
    // ...?>` declaration.
    return node.type() == pugi::node_element && local_name(node.name()) == local;
}

pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local) {
    for (const auto& child : node.children())
        if (named(child, local)) return child;
    return {};
}

// The view points into the document's storage and is valid only while that lives. An attribute
// present but empty also gives an empty view.
std::string_view attribute_named(const pugi::xml_node& node, std::string_view local) {
    for (const auto& attribute : node.attributes())
        if (local_name(attribute.name()) == local) return attribute.value();
    return {};
}

}  // namespace vrk::documents
