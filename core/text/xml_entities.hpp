// The five entities every XML document may use without declaring them, decoded
// for readers that scan XML text without a parser, character references with
// them for the document editor, and the escaping of text the editor writes.
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {

// "&lt;", "&gt;", "&quot;", "&apos;" and last "&amp;", each replaced over the
// whole text in turn: "&amp;lt;" comes out as "&lt;", never decoded twice.
std::string xml_unescape(std::string_view text);

// The five entities and numeric character references ("&#1046;", "&#x416;")
// decoded in one pass; anything else from "&" to the next ";" (an unknown
// name, "&#X…", a number that is no character) is kept as written, and so is
// an "&" with no ";" after it.
std::string decode_xml_references(std::string_view text);

// "&", "<", ">" and the double quotation mark escaped, in that order; the
// apostrophe is left alone (attribute values are written in double quotes).
std::string xml_escape(std::string_view text);

}  // namespace vrk::text
