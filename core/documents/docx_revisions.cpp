/*
 * Turns changes to a paragraph tree into tracked revisions. A replacement lays the paragraph's
 * runs out as one line of characters, cuts the runs that the range touches, and puts the old text
 * into w:del and the new text into w:ins. Other functions mark the paragraph's end as inserted or
 * deleted, make whole new paragraphs in the look of a template, and hang a comment on a paragraph.
 * Revision and comment numbers come from the editor passed in, which has to be the same one for
 * the whole document.
 */
#include "core/documents/docx_revisions.hpp"

#include <algorithm>

#include "core/text/unicode.hpp"
#include "core/text/xml_entities.hpp"

namespace vrk::documents {
namespace {

std::string id_attr(std::uint64_t id) {
    return "w:id=\"" + std::to_string(id) + "\"";
}

XmlNode comment_range_start(std::uint64_t id) {
    return XmlNode::empty_element("w:commentRangeStart",
                                  "<w:commentRangeStart " + id_attr(id) + "/>");
}

XmlNode comment_range_end(std::uint64_t id) {
    return XmlNode::empty_element("w:commentRangeEnd", "<w:commentRangeEnd " + id_attr(id) + "/>");
}

XmlNode comment_reference(std::uint64_t id) {
    return xml_element("w:r", "<w:r>",
                       {XmlNode::empty_element("w:commentReference",
                                               "<w:commentReference " + id_attr(id) + "/>")});
}

// The children list holding the node at `path`, and the node's place in it.
std::vector<XmlNode>& parent_of(XmlNode& root, const std::vector<std::size_t>& path) {
    XmlNode* node = &root;
    // Stops one step before the end, as the last index is the place in the returned list: path {3,
    // 0} gives the children of the root's child 3. The indices hold only while no earlier sibling
    // on the path has been added or removed.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) node = &node->children[path[i]];
    return node->children;
}

std::vector<RunPiece> characters(std::string_view text) {
    std::vector<RunPiece> pieces;
    for (char32_t c : text::code_points(text)) pieces.emplace_back(c);
    return pieces;
}

// A deleted field instruction must be named as deleted, or a word processor
// runs the field again.
XmlNode deleted_copy(const XmlNode& node) {
    XmlNode copy = node;
    if (copy.is_element("w:instrText")) {
        copy.name = "w:delInstrText";
        // Changes just the element name at the front of the tag, so its attributes stay.
        if (copy.open_tag.starts_with("<w:instrText"))
            copy.open_tag.replace(0, std::string_view("<w:instrText").size(), "<w:delInstrText");
    }
    return copy;
}

// The first child named `name`, or none.
XmlNode* first_child(XmlNode& node, std::string_view name) {
    for (XmlNode& child : node.children)
        if (child.is_element(name)) return &child;
    return nullptr;
}

// An empty element that is to get children is written with an end tag.
void open_up(XmlNode& element, std::string_view tag) {
    if (!element.self_closing) return;
    // The tag is replaced as well as the flag, because the stored one ends in "/>" and would close
    // the element before its children.
    element.self_closing = false;
    element.open_tag = tag;
}

}  // namespace

// Writes the collected characters as one text element and empties the buffer; an empty buffer adds
// nothing. Cutting a run often leaves a space at the edge of a piece, which a word processor would
// drop without xml:space="preserve".
void flush_text(std::string_view name, std::string& buffer, std::vector<XmlNode>& children) {
    if (buffer.empty()) return;
    children.push_back(xml_element(std::string(name),
                                   "<" + std::string(name) + " xml:space=\"preserve\">",
                                   {XmlNode::raw_text(text::xml_escape(buffer))}));
    buffer.clear();
}

// Rebuilds a run from its pieces, with the properties first as the format requires. Characters
// gather in a buffer that is flushed before a tab, a break or an embedded node, so the order is
// kept: "ab\tc" becomes a text "ab", a w:tab and a text "c". For a deletion the text goes into
// w:delText, since w:t does not belong inside w:del.
XmlNode build_run(std::string_view open_tag, const std::optional<XmlNode>& props,
                  const std::vector<RunPiece>& pieces, bool deleted) {
    std::vector<XmlNode> children;
    if (props) children.push_back(*props);
    const std::string_view text_name = deleted ? "w:delText" : "w:t";
    std::string buffer;
    for (const RunPiece& piece : pieces) {
        if (const auto* c = std::get_if<char32_t>(&piece)) {
            if (*c == U'\t' || *c == U'\n') {
                flush_text(text_name, buffer, children);
                children.push_back(*c == U'\t' ? XmlNode::empty_element("w:tab", "<w:tab/>")
                                               : XmlNode::empty_element("w:br", "<w:br/>"));
            } else {
                text::append_utf8(buffer, *c);
            }
        } else {
            flush_text(text_name, buffer, children);
            const XmlNode& node = std::get<XmlNode>(piece);
            children.push_back(deleted ? deleted_copy(node) : node);
        }
    }
    flush_text(text_name, buffer, children);
    // Attributes such as revision-save ids belong to the run being replaced,
    // not to its pieces.
    std::string tag(open_tag);
    if (tag == "<w:r>" || tag.starts_with("<w:r ")) tag = "<w:r>";
    return xml_element("w:r", std::move(tag), std::move(children));
}

// Replaces the characters from start up to end, counted in code points over all runs. An empty
// range with new text is a pure insertion, and an empty replacement is a pure deletion. Returns
// false, with the tree unchanged and no number used, when the range is reversed or too long, when
// there is nothing to do or when the paragraph has no runs.
bool replace_in_paragraph(XmlNode& paragraph, std::size_t start, std::size_t end,
                          std::string_view replacement, std::string_view why, DocxEditor& editor) {
    const std::vector<Run> runs = paragraph_runs(paragraph);
    std::vector<std::size_t> first_char;  // s_j of each run
    std::size_t total = 0;
    for (const Run& run : runs) {
        first_char.push_back(total);
        // Embedded nodes have no width, so a run holding just a drawing starts and ends at the
        // same offset.
        for (const RunPiece& piece : run.pieces)
            total += std::holds_alternative<char32_t>(piece) ? 1 : 0;
    }
    if (start > end || end > total || (start == end && replacement.empty()) || runs.empty())
        return false;
    const auto run_end = [&](std::size_t j) {
        return j + 1 < runs.size() ? first_char[j + 1] : total;
    };

    std::vector<std::size_t> affected;
    // An insertion goes into a single run. With runs "Hello" (0 to 5) and "world" (5 to 10),
    // offset 5 falls to the second, whose start it is; offset 10 lies past all characters, so the
    // end of the text is let in as a special case.
    if (start == end) {
        for (std::size_t j = 0; j < runs.size() && affected.empty(); ++j)
            if (first_char[j] <= start &&
                (start < run_end(j) || (start == total && start <= run_end(j))))
                affected.push_back(j);
    } else {
        // Picks the runs that overlap the range. With the same two runs, a range of 3 to 7 takes
        // both and deletes "lo" and "wo".
        for (std::size_t j = 0; j < runs.size(); ++j)
            if (run_end(j) > start && first_char[j] < end) affected.push_back(j);
    }
    if (affected.empty()) return false;

    // The new text takes the formatting of the first run touched, even though it is placed at the
    // last one.
    const std::optional<XmlNode> new_props = runs[affected.front()].props;
    std::optional<std::uint64_t> comment;
    if (const std::string_view reason = text::trim(why); !reason.empty())
        comment = editor.add_comment(reason);

    // Goes from the last run to the first, because replacing a run by several nodes shifts the
    // siblings after it. If the run at index 1 became three nodes, a run at index 2 would move to
    // 4 and its stored path would be wrong.
    for (std::size_t a = affected.size(); a-- > 0;) {
        const Run& run = runs[affected[a]];
        std::vector<RunPiece> before, middle, after;
        // The offset of the next character; embedded nodes are sorted by it but do not move it on.
        std::size_t q = first_char[affected[a]];
        for (const RunPiece& piece : run.pieces) {
            if (std::holds_alternative<char32_t>(piece)) {
                (q < start ? before : q < end ? middle : after).push_back(piece);
                ++q;
            } else {
                // A drawing or field mark at the very start of the range stays
                // before the deletion; one inside it goes with the text.
                (q <= start ? before : q < end ? middle : after).push_back(piece);
            }
        }
        std::vector<XmlNode> nodes;
        if (!before.empty()) nodes.push_back(build_run(run.open_tag, run.props, before, false));
        // The comment opens at the first run touched and closes at the last, so it spans the
        // deletions and the new text.
        if (a == 0 && comment) nodes.push_back(comment_range_start(*comment));
        if (!middle.empty()) {
            // Each run cut gets a w:del and a revision number of its own, which lets the pieces
            // keep their separate formatting.
            XmlNode deletion = xml_element("w:del", "<w:del " + editor.revision_attrs() + ">", {});
            deletion.children.push_back(build_run(run.open_tag, run.props, middle, true));
            nodes.push_back(std::move(deletion));
        }
        // The insertion follows the last deletion, so the old text reads before the new. In a pure
        // insertion `middle` is empty and no w:del is written.
        if (a + 1 == affected.size()) {
            if (!replacement.empty())
                nodes.push_back(editor.wrap_insertion(
                    {build_run("<w:r>", new_props, characters(replacement), false)}));
            if (comment) {
                nodes.push_back(comment_range_end(*comment));
                nodes.push_back(comment_reference(*comment));
            }
        }
        if (!after.empty()) nodes.push_back(build_run(run.open_tag, run.props, after, false));

        std::vector<XmlNode>& siblings = parent_of(paragraph, run.path);
        const auto at = siblings.begin() + static_cast<std::ptrdiff_t>(run.path.back());
        // erase gives the place after the removed run, and inserting there puts the new nodes
        // exactly where the run stood.
        const auto next = siblings.erase(at);
        siblings.insert(next, std::make_move_iterator(nodes.begin()),
                        std::make_move_iterator(nodes.end()));
    }
    return true;
}

// Records that the paragraph's end itself was inserted or deleted, as a marker in the run
// properties inside w:pPr. The missing levels are created: no w:pPr, one without w:rPr, and one
// that has both are handled in turn.
void mark_paragraph_mark(XmlNode& paragraph, std::string_view marker, DocxEditor& editor) {
    XmlNode mark = XmlNode::empty_element(
        std::string(marker), "<" + std::string(marker) + " " + editor.revision_attrs() + "/>");
    XmlNode* properties = first_child(paragraph, "w:pPr");
    if (!properties) {
        XmlNode run_properties = xml_element("w:rPr", "<w:rPr>", {std::move(mark)});
        // w:pPr has to be the first child of a paragraph.
        paragraph.children.insert(paragraph.children.begin(),
                                  xml_element("w:pPr", "<w:pPr>", {std::move(run_properties)}));
        return;
    }
    if (XmlNode* run_properties = first_child(*properties, "w:rPr")) {
        open_up(*run_properties, "<w:rPr>");
        // The format wants revision markers ahead of the formatting in these properties, so the
        // marker goes to the front.
        run_properties->children.insert(run_properties->children.begin(), std::move(mark));
        return;
    }
    open_up(*properties, "<w:pPr>");
    auto at = properties->children.begin();
    // The format puts w:rPr before w:sectPr and w:pPrChange, so the search stops at whichever
    // comes first, or at the end.
    while (at != properties->children.end() && !at->is_element("w:sectPr") &&
           !at->is_element("w:pPrChange"))
        ++at;
    properties->children.insert(at, xml_element("w:rPr", "<w:rPr>", {std::move(mark)}));
}

// Makes one tracked paragraph per line that is not blank: "One\n\nTwo" gives two. Blank text gives
// an empty list, which callers have to allow for.
std::vector<XmlNode> inserted_paragraphs(const XmlNode& template_paragraph, DocxEditor& editor,
                                         std::string_view text) {
    std::optional<XmlNode> props;
    for (const Run& run : paragraph_runs(template_paragraph)) {
        const bool has_text =
            std::any_of(run.pieces.begin(), run.pieces.end(),
                        [](const RunPiece& p) { return std::holds_alternative<char32_t>(p); });
        // The first run with characters decides the look, even when it has no properties; runs
        // holding only drawings or field marks are passed over.
        if (has_text) {
            props = run.props;
            break;
        }
    }
    std::optional<XmlNode> properties;
    for (const XmlNode& child : template_paragraph.children) {
        if (!child.is_element("w:pPr")) continue;
        // The new paragraphs take the look of the template, not its own
        // revision history, mark formatting or section break.
        properties = child;
        std::erase_if(properties->children, [](const XmlNode& n) {
            return n.is_element("w:rPr") || n.is_element("w:pPrChange") || n.is_element("w:sectPr");
        });
        break;
    }
    std::vector<XmlNode> paragraphs;
    std::string_view rest = text;
    for (bool more = true; more;) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        more = end != std::string_view::npos;
        if (more) rest.remove_prefix(end + 1);
        // `rest` has already moved on, so skipping a blank line cannot repeat it, and a blank last
        // line ends the loop.
        if (text::trim(line).empty()) continue;
        XmlNode paragraph = xml_element("w:p", "<w:p>", {});
        if (properties) paragraph.children.push_back(*properties);
        // Comes after the copied properties are in place; otherwise a second w:pPr would be
        // created. The mark and the text are separate revisions, and both are needed for a
        // rejected paragraph to go away whole.
        mark_paragraph_mark(paragraph, "w:ins", editor);
        paragraph.children.push_back(editor.wrap_insertion(
            {build_run("<w:r>", props, characters(text::trim_end(line)), false)}));
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

// Puts the whole paragraph inside the comment's range. The start goes before the first element
// that is not w:pPr, because the properties have to stay first; in a paragraph without content it
// lands at the end, still ahead of the range end and the reference.
void comment_paragraph(XmlNode& paragraph, std::uint64_t comment) {
    auto at = paragraph.children.begin();
    while (at != paragraph.children.end() && (!at->is_element() || at->is_element("w:pPr"))) ++at;
    paragraph.children.insert(at, comment_range_start(comment));
    paragraph.children.push_back(comment_range_end(comment));
    paragraph.children.push_back(comment_reference(comment));
}

}  // namespace vrk::documents
