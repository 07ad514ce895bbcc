// The plain text of a word-processing document (docx, docm) for a prompt: the
// runs of its main part, one line per paragraph, table cells apart by tabs.
// Paragraph numbering and editing are not here; lines are not yet trimmed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::documents {

// The text of "word/document.xml" read by its tags alone. None when the bytes
// are no zip archive, the part is missing or cannot be read, or it is not UTF-8.
std::optional<std::string> docx_text(std::string_view bytes);

// The same scan over the main part's XML.
std::string docx_body_text(std::string_view document_xml);

}  // namespace vrk::documents
