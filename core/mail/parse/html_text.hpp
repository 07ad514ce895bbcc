// Conversions between a letter's HTML and plain text, for a letter that has
// only one of the two bodies. The plain text is for reading, search and models;
// the HTML made from text is for display. Neither cleans HTML for rendering:
// a received HTML body is kept as it came, and whoever shows it must sandbox it.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// The readable text of an HTML document: tags dropped (block elements and <br>
// become line breaks), script, style and title content dropped, character
// references decoded, runs of white space collapsed outside <pre>.
std::string html_to_text(std::string_view html);

// Plain text as HTML: "&", "<", ">" and '"' escaped, line breaks as <br>.
std::string text_to_html(std::string_view text);

}  // namespace vrk::mail
