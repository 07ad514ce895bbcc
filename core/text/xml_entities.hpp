// The five entities every XML document may use without declaring them, decoded
// for readers that scan XML text without a parser. Numeric character
// references and CDATA sections are the callers' to handle, if they need to.
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {

// "&lt;", "&gt;", "&quot;", "&apos;" and last "&amp;", each replaced over the
// whole text in turn: "&amp;lt;" comes out as "&lt;", never decoded twice.
std::string xml_unescape(std::string_view text);

}  // namespace vrk::text
