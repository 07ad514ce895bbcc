/*
 * Turns the bytes of an attached file into bounded plain text. reader_for picks a reader from the
 * name and media type, read_with runs it, and finished_text gives the result of whichever reader
 * ran its common shape. An unknown kind, a reader without a result and a text of blanks alone end
 * the same way, as no text.
 */
#include "core/documents/document_text.hpp"

#include "core/documents/docx_text.hpp"
#include "core/documents/pdf_text.hpp"
#include "core/documents/pptx_text.hpp"
#include "core/documents/rtf_text.hpp"
#include "core/documents/spreadsheet_text.hpp"
#include "core/text/unicode.hpp"

namespace vrk::documents {
namespace {

enum class Reader { None, Docx, Pptx, Spreadsheet, Pdf, Rtf, Plain };

// The media type counts only when the extension is unknown: "a.pdf" sent as "text/plain" is read
// as PDF, while "notes.bak" with "text/plain; charset=utf-8" is read as plain text.
Reader reader_for(std::string_view name, std::string_view mime) {
    const auto dot = name.rfind('.');
    const std::string extension =
        text::to_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
    if (extension == "docx" || extension == "docm") return Reader::Docx;
    if (extension == "pptx") return Reader::Pptx;
    if (extension == "xlsx" || extension == "xlsm" || extension == "xls" || extension == "ods")
        return Reader::Spreadsheet;
    if (extension == "pdf") return Reader::Pdf;
    if (extension == "rtf") return Reader::Rtf;
    if (extension == "txt" || extension == "csv" || extension == "md") return Reader::Plain;
    if (mime == "application/pdf") return Reader::Pdf;
    if (mime.starts_with("text/plain")) return Reader::Plain;
    return Reader::None;
}

std::optional<std::string> read_with(Reader reader, std::string_view bytes) {
    switch (reader) {
        case Reader::Docx:
            return docx_text(bytes);
        case Reader::Pptx:
            return pptx_text(bytes);
        case Reader::Spreadsheet:
            return spreadsheet_text(bytes);
        case Reader::Pdf:
            return pdf_text(bytes);
        case Reader::Rtf:
            return rtf_text(bytes);
        case Reader::Plain:
            // Plain files may be in any encoding; bytes that are not UTF-8 are repaired rather
            // than making the file unreadable.
            return text::repair_utf8(bytes);
        case Reader::None:
            break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> finished_text(std::string_view text) {
    std::string joined;
    std::size_t at = 0;
    // Reaching the size itself allows for a last line without a line break; the step past it ends
    // the loop.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // The start of a line is kept, so indentation survives inside the text: "a  \n\n b"
        // becomes "a\n b".
        const std::string_view line = text::trim_end(text.substr(at, end - at));
        if (!line.empty()) {
            if (!joined.empty()) joined += '\n';
            joined += line;
        }
        at = end + 1;
    }
    const std::string_view trimmed = text::trim(joined);
    if (trimmed.empty()) return std::nullopt;
    // Counted in characters, not bytes, so Cyrillic text gets the same length as Latin and no
    // character is split.
    return std::string(text::prefix_chars(trimmed, kDocumentTextChars));
}

std::optional<std::string> extract_document_text(std::string_view name, std::string_view mime,
                                                 std::string_view bytes) {
    const auto text = read_with(reader_for(name, mime), bytes);
    if (!text) return std::nullopt;
    return finished_text(*text);
}

}  // namespace vrk::documents
