#include "core/documents/docx_compare.hpp"

#include "core/json/writer.hpp"

namespace vrk::documents {

void write_json(json::Writer& w, const VersionChange& change) {
    w.begin_object()
        .field("kind", change.kind)
        .field("p", change.p)
        .field("old", change.old_text)
        .field("new", change.new_text)
        .end_object();
}

Result<VersionComparison> compare_docx_versions(std::string_view, std::string_view, std::string_view,
                                                std::string_view) {
    return CoreError::other("не готово");
}

}  // namespace vrk::documents
