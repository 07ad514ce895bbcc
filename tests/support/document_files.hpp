// Small attached documents made in the test itself: zip packages (docx, pptx,
// xlsx, ods) written with libzip, a word-processing document of plain
// paragraphs, and PDF files with or without a text layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrk::test {

// A zip archive of the entries (name, content), deflated, in the order given.
std::string zip_package(const std::vector<std::pair<std::string, std::string>>& entries);

// The content of one entry of a zip archive; "(no entry)" when it has none and
// "(no archive)" when the bytes are no archive, so a failure shows which.
std::string zip_entry(const std::string& archive, const std::string& name);

// How often `what` stands in the text (overlapping occurrences counted).
std::size_t occurrences(std::string_view text, std::string_view what);

// The XML of "word/document.xml" with the body given as raw WordprocessingML.
std::string docx_document_xml(const std::string& body);

// A docx of the main part alone, its body given as raw WordprocessingML.
std::string docx_with_body(const std::string& body);

// A docx whose paragraphs are the texts given (escaped as XML needs).
std::string docx_with_paragraphs(const std::vector<std::string>& paragraphs);

// A one-page PDF showing the ASCII lines in Helvetica; with no lines the page
// carries only a drawn rectangle, as a scan without a text layer would.
std::string pdf_with_lines(const std::vector<std::string>& lines);

}  // namespace vrk::test
