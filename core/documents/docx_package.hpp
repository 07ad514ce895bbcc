// The parts of a docx package: one part read as text, and the package written
// anew with its main part replaced and the comments registered, every other
// entry copied with its stored bytes unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/documents/docx_editor.hpp"
#include "core/error/result.hpp"

namespace vrk::documents {

inline constexpr std::string_view kNotDocx = "это не документ Word (.docx)";
inline constexpr std::string_view kNoDocumentPart =
    "в файле нет текста документа (word/document.xml) — это не .docx";

// The named part as UTF-8 text; none when the package has no such part; an
// error when the bytes are no zip archive or the part cannot be read or decoded.
Result<std::optional<std::string>> read_docx_entry(std::string_view docx, std::string_view name);

// "word/document.xml" as text; kNoDocumentPart when the package has none.
Result<std::string> read_docx_document(std::string_view docx);

// The XML of one comment element of the comments part.
std::string comment_paragraphs_xml(const DocxEditor& editor, const DocxComment& comment);

// The new package: `document` as the main part, the editor's comments added
// to `comments_part` (the source's comments part, when it has one).
Result<std::string> write_docx_package(std::string_view docx, std::string_view document,
                                       const DocxEditor& editor,
                                       std::optional<std::string> comments_part);

}  // namespace vrk::documents
