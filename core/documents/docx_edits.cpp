#include "core/documents/docx_edits.hpp"

namespace vrk::documents {

Result<DocxEditOutcome> apply_docx_edits(std::string_view, const EditPlan&, std::string_view, std::string_view) {
    return CoreError::other("не готово");
}

}  // namespace vrk::documents
