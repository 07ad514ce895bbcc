// The runs of one paragraph element and its visible text: what the reader shows
// and the editor counts positions in. Changing runs is docx_edits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/documents/docx_tree.hpp"

namespace vrk::documents {

// One character of the visible text, or a node carried unchanged (a drawing, a
// field character, field instructions, a symbol).
using RunPiece = std::variant<char32_t, XmlNode>;

struct Run {
    std::vector<std::size_t>
        path;  // child positions from the paragraph to the w:r, Raw children counted
    std::string open_tag;
    std::vector<RunPiece> pieces;
    std::optional<XmlNode> props;  // the run's w:rPr
};

// Appends the runs of the element's children to `runs`, in document order;
// deleted and moved-away text, paragraph properties, text boxes and nested
// paragraphs are passed over. `path` is a working list, empty before and after.
void collect_runs(const XmlNode& element, std::vector<std::size_t>& path, std::vector<Run>& runs);

// The runs of a paragraph element.
std::vector<Run> paragraph_runs(const XmlNode& paragraph);

// The characters of all character pieces, in order, as UTF-8.
std::string runs_text(const std::vector<Run>& runs);

}  // namespace vrk::documents
