#include "core/text/xml_entities.hpp"

#include "core/text/replace.hpp"

namespace vrk::text {

std::string xml_unescape(std::string_view text) {
    std::string value = replace_all(text, "&lt;", "<");
    value = replace_all(value, "&gt;", ">");
    value = replace_all(value, "&quot;", "\"");
    value = replace_all(value, "&apos;", "'");
    return replace_all(value, "&amp;", "&");
}

}  // namespace vrk::text
