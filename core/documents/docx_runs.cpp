/*
 * Flattens a paragraph's element tree into runs whose text is cut into single characters, and
 * joins those characters back into UTF-8. The walk starts in paragraph_runs, descends through
 * wrapping elements in collect_runs, and hands each w:r it meets to read_run. The index path kept
 * during the descent leads from a run back to its node.
 */
#include "core/documents/docx_runs.hpp"

#include "core/text/unicode.hpp"

namespace vrk::documents {
namespace {

// Elements whose content is not part of the paragraph's visible text.
bool hidden_from_text(const XmlNode& node) {
    return node.is_element("w:p") || node.is_element("w:del") || node.is_element("w:pPr") ||
           node.is_element("w:moveFrom") || node.is_element("w:txbxContent");
}

Run read_run(const XmlNode& run, const std::vector<std::size_t>& path) {
    Run out;
    out.path = path;
    out.open_tag = run.open_tag;
    for (const XmlNode& child : run.children) {
        if (child.is_element("w:t")) {
            // One piece per code point, not per byte: "né" is three bytes but two pieces.
            for (char32_t c : text::code_points(node_text(child))) out.pieces.emplace_back(c);
        } else if (child.is_element("w:br") || child.is_element("w:cr")) {
            out.pieces.emplace_back(U'\n');
        } else if (child.is_element("w:tab")) {
            out.pieces.emplace_back(U'\t');
        } else if (child.is_element("w:noBreakHyphen")) {
            out.pieces.emplace_back(U'-');
        } else if (child.is_element("w:rPr")) {
            out.props = child;
        } else if (!child.is_element() && text::trim(child.raw).empty()) {
            // Blank character data between the child elements is layout of the XML; kept, it would
            // become a piece.
            continue;
        } else {
            out.pieces.emplace_back(child);
        }
    }
    return out;
}

}  // namespace

void collect_runs(const XmlNode& element, std::vector<std::size_t>& path, std::vector<Run>& runs) {
    for (std::size_t i = 0; i < element.children.size(); ++i) {
        const XmlNode& child = element.children[i];
        if (!child.is_element() || hidden_from_text(child)) continue;
        // The index counts skipped children too, so it can be used directly on the children
        // vector.
        path.push_back(i);
        if (child.name == "w:r")
            runs.push_back(read_run(child, path));
        else
            collect_runs(child, path, runs);
        path.pop_back();
    }
}

std::vector<Run> paragraph_runs(const XmlNode& paragraph) {
    std::vector<Run> runs;
    std::vector<std::size_t> path;
    collect_runs(paragraph, path, runs);
    return runs;
}

std::string runs_text(const std::vector<Run>& runs) {
    std::string out;
    // Node pieces take no position: 'a', a drawing, 'b' give "ab", so 'b' is character 1 but piece
    // 2.
    for (const Run& run : runs)
        for (const RunPiece& piece : run.pieces)
            if (const auto* c = std::get_if<char32_t>(&piece)) text::append_utf8(out, *c);
    return out;
}

}  // namespace vrk::documents
