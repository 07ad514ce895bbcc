// The numbered paragraphs of a document as one text for a model prompt, cut to
// a budget. Reading the paragraphs is docx_paragraphs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/documents/docx_paragraphs.hpp"

namespace vrk::documents {

struct FragmentsDigest {
    std::string text;
    bool cut = false;  // a paragraph did not fit the budget
};

// One line "[N] text" (" (таблица)" after the number inside tables) for each
// paragraph that is not blank, line breaks shown as " / ", while the whole
// stays within `budget` characters.
FragmentsDigest doc_fragments_digest(const std::vector<DocParagraph>& paragraphs,
                                     std::size_t budget);

}  // namespace vrk::documents
