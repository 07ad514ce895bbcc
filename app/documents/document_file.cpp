/*
 * Packs document bytes for a JSON reply and derives file names by splitting at the last dot.
 */
#include "app/documents/document_file.hpp"

#include "core/json/writer.hpp"
#include "core/text/base64.hpp"

namespace vrk::doc_assistant {

// The size counts the raw bytes, not the encoded text: 4 bytes give 8 characters of data and a
// size of 4.
DocumentFile document_file(std::string name, std::string_view bytes) {
    return DocumentFile{std::move(name), text::base64_encode(bytes), bytes.size()};
}

void write_json(json::Writer& w, const DocumentFile& file) {
    w.begin_object()
        .field("name", file.name)
        .field("data", file.data)
        .field("size", file.size)
        .end_object();
}

std::string name_with_note(std::string_view name, std::string_view note) {
    // Only the last dot counts: "a.b.docx" with the note "v2" becomes "a.b (v2).docx".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::string(name) + " (" + std::string(note) + ").docx";
    return std::string(name.substr(0, dot)) + " (" + std::string(note) + ")" +
           std::string(name.substr(dot));
}

// The result is a view into the given name, which must outlive it.
std::string_view file_stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace vrk::doc_assistant
