// Reading WebDAV multistatus answers the lenient way: elements are found by
// their local name with whatever namespace prefix the server writes, and their
// inner text is taken. There is no XML parser behind it, so answers that are
// not XML, or elements that are missing, give nothing and never an error.
// What the elements mean is the CalDAV readers' (calendar_listing.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::calendar::caldav {

// One `response` element of a multistatus answer: its first href and its inner text.
struct DavResponseBlock {
    std::string href;
    std::string text;
    bool operator==(const DavResponseBlock&) const = default;
};

// The response blocks in document order; a block without an href is dropped.
// The element name is case-sensitive and nested `response` elements are not
// supported (the first closing tag ends a block).
std::vector<DavResponseBlock> dav_response_blocks(std::string_view multistatus);

// The inner text of the first element with that local name: trimmed, a CDATA
// section unwrapped, and the entities &lt; &gt; &quot; &apos; &#13; &#xD; and,
// last, &amp; replaced. Nothing when there is no such element.
std::optional<std::string> xml_tag_text(std::string_view text, std::string_view name);

// The href inside the first element with that local name ("current-user-principal",
// "calendar-home-set" …), or nothing.
std::optional<std::string> element_href(std::string_view text, std::string_view name);

}  // namespace vrk::calendar::caldav
