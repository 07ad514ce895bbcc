#include "core/documents/docx_package.hpp"

#include "core/documents/zip_archive.hpp"

namespace vrk::documents {

Result<std::optional<std::string>> read_docx_entry(std::string_view docx, std::string_view name) {
    auto archive = ZipArchive::open(docx);
    if (!archive) return CoreError::other(std::string(kNotDocx));
    bool opened = false;
    auto text = archive->read_text(name, &opened);
    if (!opened) return std::optional<std::string>();
    if (!text) return CoreError::other("не удалось прочитать " + std::string(name));
    return std::optional<std::string>(std::move(*text));
}

Result<std::string> read_docx_document(std::string_view docx) {
    VRK_TRY_ASSIGN(auto document, read_docx_entry(docx, "word/document.xml"));
    if (!document) return CoreError::other(std::string(kNoDocumentPart));
    return std::move(*document);
}

Result<std::string> write_docx_package(std::string_view, std::string_view, const DocxEditor&,
                                       std::optional<std::string>) {
    return CoreError::other("не готово");
}

}  // namespace vrk::documents
