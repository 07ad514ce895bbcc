// The single pass over the XML of an office document's part that the docx and
// pptx readers share: tags found by plain byte search for "<" and ">", with no
// tree and no parser, so a damaged part still yields what it holds. What a tag
// means, and what is written for it, is the reader's.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace vrk::documents {

// Answered by a reader at a tag that opens a text element: the end tag that
// closes it.
using TextEnd = std::optional<std::string_view>;

// Calls `at_tag` with the text between each "<" and the next ">" after it.
// When it answers an end tag, the content up to that end tag (or to the end
// of the part) goes to `at_text`, and the scan goes on at the end tag itself.
// The scan ends where a "<" or its ">" is missing.
void scan_tags(std::string_view xml, const std::function<TextEnd(std::string_view tag)>& at_tag,
               const std::function<void(std::string_view text)>& at_text);

}  // namespace vrk::documents
