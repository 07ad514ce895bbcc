// The text layer of a PDF document for a prompt, page after page, as the PDF
// library lays it out. A scan without a text layer has no text; locked
// documents are not opened. Lines are not yet trimmed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::documents {

// None when the library cannot read the document, it is password-locked, or
// the library fails in any way while reading it.
std::optional<std::string> pdf_text(std::string_view bytes);

}  // namespace vrk::documents
