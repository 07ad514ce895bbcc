// A document handed back to the page inside a reply (an edited copy, a
// comparison), and the names such copies get from the file they come from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrk::json {
class Writer;
}

namespace vrk::doc_assistant {

struct DocumentFile {
    std::string name;
    std::string data;        // standard Base64 with padding
    std::uint64_t size = 0;  // bytes of the document itself
};

DocumentFile document_file(std::string name, std::string_view bytes);

// {"name", "data", "size"}.
void write_json(json::Writer& w, const DocumentFile& file);

// "Договор (правки).docx" from "Договор.docx" and "правки": the note goes
// before the last "." and the extension keeps its letter case; a name
// without a "." gets the note and ".docx".
std::string name_with_note(std::string_view name, std::string_view note);

// The name before its last "."; the whole name when it has none.
std::string_view file_stem(std::string_view name);

}  // namespace vrk::doc_assistant
