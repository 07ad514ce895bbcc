// Applying an edit plan to a word-processing document: every change a tracked
// change under the given author and date, every explanation a comment, and
// every byte outside the touched paragraphs kept as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/edit_plan.hpp"
#include "core/error/result.hpp"

namespace vrk::documents {

struct DocxEditOutcome {
    std::string docx;
    std::vector<std::string> skipped;  // one text per edit that could not be applied
    std::uint64_t done = 0;            // plan items applied
};

// Edits first, then removals, then insertions. Fails only when the document
// cannot be read or written; `date` is written unchanged.
Result<DocxEditOutcome> apply_docx_edits(std::string_view docx, const EditPlan& plan,
                                         std::string_view author, std::string_view date);

}  // namespace vrk::documents
