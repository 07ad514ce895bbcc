/*
 * Carries out an edit plan on the paragraphs of a docx and writes the package anew. The main part
 * and any comments part are read, the paragraphs are indexed, and a tree is built for a paragraph
 * when an item first touches it. Text edits and removals change these trees in place; the trees
 * then become lists of nodes, beside which insertions put new paragraphs. At the end the lists are
 * written over their source spans. The order matters, because an edit made after the switch to
 * lists would start again from the source paragraph.
 */
#include "core/documents/docx_edits.hpp"

#include <unordered_map>

#include "core/documents/docx_editor.hpp"
#include "core/documents/docx_package.hpp"
#include "core/documents/docx_paragraphs.hpp"
#include "core/documents/docx_revisions.hpp"
#include "core/documents/fragment_match.hpp"
#include "core/text/unicode.hpp"

namespace vrk::documents {
namespace {

// Quoted in a skipped edit's text; a model may quote whole paragraphs.
constexpr std::size_t kQuotedFragmentChars = 60;

// One call's working state: the trees of the paragraphs touched so far, so
// that later items on the same paragraph see the earlier changes.
class PlanEdit {
  public:
    // Both arguments are held by reference and have to outlive this object.
    PlanEdit(const DocIndex& index, DocxEditor& editor) : index_(index), editor_(editor) {}

    // Tries the offset given with the edit first and searches for the fragment only when the text
    // at that offset differs. A missing paragraph or an edit that cannot be made leaves a message
    // in `skipped`, and the plan goes on.
    void apply(const Edit& edit, DocxEditOutcome& outcome) {
        if (edit.p == 0 || edit.p > index_.spans.size()) {
            outcome.skipped.push_back("абзаца " + std::to_string(edit.p) + " нет");
            return;
        }
        // Plan numbers count from 1 and spans from 0; zero was turned away above, so the
        // subtraction cannot wrap.
        const std::size_t k = edit.p - 1;
        XmlNode& tree = tree_of(k);
        const std::string text = runs_text(paragraph_runs(tree));
        const std::u32string chars = text::code_points(text);
        const std::u32string find = text::code_points(edit.find);
        std::optional<FragmentRange> range;
        // Offsets count code points, not bytes. The offset is compared with the length before it
        // is subtracted, as an unsigned difference would wrap: in a text of 10, offset 8 leaves 2,
        // so a fragment of 3 goes to the search.
        if (edit.at && *edit.at <= chars.size() && chars.size() - *edit.at >= find.size() &&
            chars.compare(*edit.at, find.size(), find) == 0)
            range = FragmentRange{*edit.at, *edit.at + find.size()};
        else
            range = locate_fragment(text, edit.find);
        if (range &&
            replace_in_paragraph(tree, range->start, range->end, edit.replace, edit.why, editor_)) {
            ++outcome.done;
            return;
        }
        outcome.skipped.push_back("[" + std::to_string(edit.p) + "] не нашёлся фрагмент «" +
                                  std::string(text::prefix_chars(edit.find, kQuotedFragmentChars)) +
                                  "»");
    }

    void apply(const Remove& remove, DocxEditOutcome& outcome) {
        if (remove.p == 0 || remove.p > index_.spans.size()) return;
        XmlNode& tree = tree_of(remove.p - 1);
        const std::size_t n = text::char_count(runs_text(paragraph_runs(tree)));
        // A paragraph without text is left as it is, its mark included, and is not counted as
        // done.
        if (n == 0) return;
        if (replace_in_paragraph(tree, 0, n, "", remove.why, editor_)) {
            // Accepting the removal joins what is left with the next paragraph.
            mark_paragraph_mark(tree, "w:del", editor_);
            ++outcome.done;
        }
    }

    // From here on each touched paragraph is replaced by a list of nodes, so
    // that new paragraphs can stand beside it.
    void start_insertions() {
        // Moves the trees out and empties the map, so a second call adds nothing; document()
        // relies on this when it calls again.
        for (auto& [k, tree] : trees_) replacements_[k].push_back(std::move(tree));
        trees_.clear();
    }

    void apply(const Insert& insert, DocxEditOutcome& outcome) {
        if (text::trim(insert.text).empty() || index_.spans.empty()) return;
        const std::size_t count = index_.spans.size();
        // A number past the end means the last paragraph: with 5 paragraphs, after = 9 gives index
        // 4. Both 0 and 1 give index 0, and the branch below decides on which side the new text
        // goes.
        const std::size_t a =
            insert.after == 0 ? 0 : std::min<std::uint64_t>(insert.after, count) - 1;
        auto found = replacements_.find(a);
        const XmlNode templ = found != replacements_.end() && !found->second.empty()
                                  ? found->second.front()
                                  : paragraph_tree(index_, a);
        std::vector<XmlNode> paragraphs = inserted_paragraphs(templ, editor_, insert.text);
        if (const std::string_view why = text::trim(insert.why);
            !why.empty() && !paragraphs.empty())
            comment_paragraph(paragraphs.front(), editor_.add_comment(why));
        std::vector<XmlNode>& list = replacements_[a];
        // The list replaces the whole source span, so the paragraph itself has to be in it, or an
        // insertion beside an untouched paragraph would drop that paragraph.
        if (list.empty()) list.push_back(paragraph_tree(index_, a));
        if (insert.after == 0) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(front_),
                        std::make_move_iterator(paragraphs.begin()),
                        std::make_move_iterator(paragraphs.end()));
            // Moves past what was just put in, so several insertions before the first paragraph
            // keep their plan order: A then B gives A, B, paragraph 1.
            front_ += paragraphs.size();
        } else {
            list.insert(list.end(), std::make_move_iterator(paragraphs.begin()),
                        std::make_move_iterator(paragraphs.end()));
        }
        ++outcome.done;
    }

    // The document text with every replaced paragraph written from its nodes
    // and every other byte copied as it was.
    std::string document() {
        start_insertions();
        std::string out;
        out.reserve(index_.text.size() + 4096);
        std::size_t copied = 0;
        for (std::size_t k = 0; k < index_.spans.size(); ++k) {
            const auto found = replacements_.find(k);
            if (found == replacements_.end()) continue;
            const ParaSpan& span = index_.spans[k];
            // Spans are in rising order and do not overlap, so the gap is never negative. With
            // nothing copied yet and a span of 120 to 300, bytes 0 to 119 are copied, the nodes
            // are written and copying resumes at 300.
            out.append(index_.text, copied, span.start - copied);
            for (const XmlNode& node : found->second) write_node(node, out);
            copied = span.end;
        }
        out.append(index_.text, copied);
        return out;
    }

  private:
    XmlNode& tree_of(std::size_t k) {
        auto found = trees_.find(k);
        // Built from the source once and then kept, so a second item on the paragraph works on the
        // tree the first one left.
        if (found == trees_.end()) found = trees_.emplace(k, paragraph_tree(index_, k)).first;
        return found->second;
    }

    const DocIndex& index_;
    DocxEditor& editor_;
    std::unordered_map<std::size_t, XmlNode> trees_;
    std::unordered_map<std::size_t, std::vector<XmlNode>> replacements_;
    std::size_t front_ = 0;  // where the next paragraph put before the first one goes
};

}  // namespace

Result<DocxEditOutcome> apply_docx_edits(std::string_view docx, const EditPlan& plan,
                                         std::string_view author, std::string_view date) {
    VRK_TRY_ASSIGN(std::string text, read_docx_document(docx));
    VRK_TRY_ASSIGN(std::optional<std::string> comments, read_docx_entry(docx, "word/comments.xml"));
    VRK_TRY_ASSIGN(DocIndex index, index_paragraphs(std::move(text)));

    DocxEditor editor;
    editor.author = author;
    editor.date = date;
    // If the largest id in the document is 12, the scan gives 112, the counter starts at 1112 and
    // the first change gets 1113. Comment numbers are counted apart, from the comments part, and
    // start at 0 when there is none.
    editor.revision = scan_w_ids(index.text) + 1000;
    editor.next_comment = comments ? scan_w_ids(*comments) : 0;

    DocxEditOutcome outcome;
    PlanEdit edit(index, editor);
    for (const Edit& item : plan.edits) edit.apply(item, outcome);
    for (const Remove& item : plan.remove) edit.apply(item, outcome);
    edit.start_insertions();
    for (const Insert& item : plan.insert) edit.apply(item, outcome);

    // Comes after all items have run, since the comments part is built from what they added to the
    // editor.
    VRK_TRY_ASSIGN(outcome.docx,
                   write_docx_package(docx, edit.document(), editor, std::move(comments)));
    return outcome;
}

}  // namespace vrk::documents
