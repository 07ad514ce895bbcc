// An attached file as plain text for a language model: the reader chosen by
// the file name's extension (else by the media type), the lines trimmed at
// their ends, blank lines dropped, the whole cut to its first 12,000
// characters. Never an error: a file that cannot be read gives no text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::documents {

// One file's text stays this short, so that several fit a prompt beside the letters.
inline constexpr std::size_t kDocumentTextChars = 12'000;

// docx and docm, pptx, xlsx, xlsm, xls and ods, pdf, rtf, txt, csv and md by
// the lower-cased text after the name's last "." (the whole name without one);
// any other name by the media type: "application/pdf", or one that begins
// with "text/plain". None for anything else, and for a file without text.
std::optional<std::string> extract_document_text(std::string_view name, std::string_view mime,
                                                 std::string_view bytes);

// The finishing every reader's text gets: line ends trimmed, blank lines
// dropped, the ends trimmed, cut to kDocumentTextChars; none when nothing is left.
std::optional<std::string> finished_text(std::string_view text);

}  // namespace vrk::documents
