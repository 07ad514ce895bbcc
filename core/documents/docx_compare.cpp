/*
 * Compares two versions of a document and expresses the differences as a list of changes and as
 * edits to the base document. Paragraphs equal up to spacing serve as anchors; in the gaps between
 * them, old paragraphs are matched with similar new ones, and the rest count as removed or added.
 * A matched pair is then compared token by token. The same longest-common-subsequence routine
 * serves paragraphs, tokens and the words of the similarity measure. The edits are gathered in one
 * plan and applied to the base at the end, so their positions refer to the base text.
 */
#include "core/documents/docx_compare.hpp"

#include <unicode/uchar.h>

#include "core/documents/docx_edits.hpp"
#include "core/documents/docx_paragraphs.hpp"
#include "core/documents/edit_plan.hpp"
#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"
#include "core/text/words.hpp"

namespace vrk::documents {
namespace {

// Below this word similarity a rewritten paragraph is a removal and an
// addition rather than one changed paragraph.
constexpr double kChangedSimilarity = 0.45;

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// A stretch of base text to be replaced. Start and end are equal for a pure insertion; an empty
// replacement is a deletion.
struct TextHunk {
    std::size_t start = 0;  // characters of the base text
    std::size_t end = 0;
    std::string replacement;
};

bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::size_t chars_of(const std::vector<std::string>& tokens, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i) n += text::char_count(tokens[i]);
    return n;
}

// The word-level differences of a changed pair as edits, the last first, so
// that each edit's position still addresses base text the earlier ones kept.
void diff_paragraph(const DocParagraph& base, const DocParagraph& changed, EditPlan& plan) {
    const std::vector<std::string> a = split_diff_tokens(base.text);
    const std::vector<std::string> b = split_diff_tokens(changed.text);
    Pairs anchors = lcs_pairs(a, b);
    // A pair past both ends acts as a last anchor, so differences after the final match go through
    // the same loop.
    anchors.emplace_back(a.size(), b.size());
    std::vector<TextHunk> hunks;
    std::size_t i = 0, j = 0;
    for (const auto& [ti, tj] : anchors) {
        // Tokens between two anchors form one hunk. For "pay ten days" against "pay six days" the
        // tokens before "ten" cover 4 characters, so the hunk is 4 to 7 with "six" as its
        // replacement.
        if (ti > i || tj > j) {
            std::string replacement;
            for (std::size_t t = j; t < tj; ++t) replacement += b[t];
            const std::size_t start = chars_of(a, 0, i);
            hunks.push_back({start, start + chars_of(a, i, ti), std::move(replacement)});
        }
        i = ti + 1;
        j = tj + 1;
    }
    // Hunk offsets count code points, so the old text must be cut from code points too; byte
    // offsets would go wrong after the first non-ASCII letter.
    const std::u32string chars = text::code_points(base.text);
    for (auto hunk = hunks.rbegin(); hunk != hunks.rend(); ++hunk)
        plan.edits.push_back(
            {base.number,
             text::utf8_of(std::u32string_view(chars).substr(hunk->start, hunk->end - hunk->start)),
             hunk->replacement, "", hunk->start});
}

}  // namespace

void write_json(json::Writer& w, const VersionChange& change) {
    w.begin_object()
        .field("kind", change.kind)
        .field("p", change.p)
        .field("old", change.old_text)
        .field("new", change.new_text)
        .end_object();
}

// Index pairs of a longest common subsequence, rising strictly on both sides. Time and memory grow
// with the product of the lengths: two lists of 1000 take about 4 MB for the table.
Pairs lcs_pairs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = a.size(), m = b.size();
    Pairs pairs;
    if (n == 0 || m == 0) return pairs;
    std::vector<std::uint32_t> table((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
        return table[i * (m + 1) + j];
    };
    // Cell (i, j) holds the common length of the tails from a[i] and b[j]. Filling runs backwards
    // because a cell needs its neighbours at i + 1 and j + 1; the extra row and column of zeros
    // stand for empty tails.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            pairs.emplace_back(i++, j++);
        } else if (at(i + 1, j) < at(i, j + 1)) {
            ++j;
        } else {
            ++i;
        }
    }
    return pairs;
}

// Twice the common words in order, divided by the words of both: "a b c d" and "a b x" share 2 of
// 4 and 3, so 4 / 7 ≈ 0.57, enough for a changed paragraph. Texts without words give 0, which also
// avoids a division by zero.
double paragraph_similarity(std::string_view a, std::string_view b) {
    std::vector<std::string> words_a, words_b;
    for (std::string_view w : text::white_space_pieces(a)) words_a.emplace_back(w);
    for (std::string_view w : text::white_space_pieces(b)) words_b.emplace_back(w);
    if (words_a.empty() || words_b.empty()) return 0;
    const double common = static_cast<double>(lcs_pairs(words_a, words_b).size());
    return 2 * common / static_cast<double>(words_a.size() + words_b.size());
}

// Used as the comparison key of paragraphs, so that a difference in spacing alone does not stop
// two of them from matching. The reported texts stay the unnormalised ones.
std::string normalize_spaces(std::string_view text) {
    std::string out;
    for (std::string_view piece : text::white_space_pieces(text)) {
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

std::vector<std::string> split_diff_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    enum class Kind { None, Space, Word, Other } last = Kind::None;
    for (char32_t c : text::code_points(text)) {
        const Kind kind = is_white_space(c)       ? Kind::Space
                          : text::is_word_char(c) ? Kind::Word
                                                  : Kind::Other;
        // Runs of blanks or of word characters stay together, while other characters stand alone:
        // "a, b" gives "a", ",", " ", "b". No character is dropped, which the offsets in
        // diff_paragraph depend on.
        if (kind == Kind::Other || kind != last) tokens.emplace_back();
        text::append_utf8(tokens.back(), c);
        last = kind;
    }
    return tokens;
}

Result<VersionComparison> compare_docx_versions(std::string_view base, std::string_view changed,
                                                std::string_view author, std::string_view date) {
    VRK_TRY_ASSIGN(const std::vector<DocParagraph> old_paragraphs, docx_paragraphs(base));
    VRK_TRY_ASSIGN(const std::vector<DocParagraph> new_paragraphs, docx_paragraphs(changed));
    std::vector<std::string> old_norm, new_norm;
    for (const DocParagraph& p : old_paragraphs) old_norm.push_back(normalize_spaces(p.text));
    for (const DocParagraph& p : new_paragraphs) new_norm.push_back(normalize_spaces(p.text));

    Pairs anchors = lcs_pairs(old_norm, new_norm);
    // Closes the last gap, as in diff_paragraph; without any match the two whole documents form a
    // single gap.
    anchors.emplace_back(old_paragraphs.size(), new_paragraphs.size());

    VersionComparison comparison;
    EditPlan plan;
    std::size_t old_cursor = 0, new_cursor = 0;
    for (const auto& [ai, aj] : anchors) {
        std::vector<std::size_t> old_gap, new_gap;
        // Empty paragraphs are left out of the gaps, so adding or removing one is not reported.
        for (std::size_t i = old_cursor; i < ai; ++i)
            if (!old_norm[i].empty()) old_gap.push_back(i);
        for (std::size_t j = new_cursor; j < aj; ++j)
            if (!new_norm[j].empty()) new_gap.push_back(j);
        std::vector<bool> used(new_gap.size(), false);
        // Old paragraphs choose in document order, and a new one can be taken once. An early
        // paragraph may therefore take a candidate that a later one resembles more.
        for (std::size_t d : old_gap) {
            std::optional<std::size_t> best;
            double best_similarity = 0;
            for (std::size_t c = 0; c < new_gap.size(); ++c) {
                if (used[c]) continue;
                const double similarity = paragraph_similarity(old_norm[d], new_norm[new_gap[c]]);
                // On equal similarity the later paragraph wins.
                if (!best || similarity >= best_similarity) {
                    best = c;
                    best_similarity = similarity;
                }
            }
            const DocParagraph& old_p = old_paragraphs[d];
            if (best && best_similarity >= kChangedSimilarity) {
                used[*best] = true;
                const DocParagraph& new_p = new_paragraphs[new_gap[*best]];
                comparison.changes.push_back({"changed", d + 1, old_p.text, new_p.text});
                diff_paragraph(old_p, new_p, plan);
            } else {
                // Reported numbers are 1-based places in the base document, hence d + 1.
                comparison.changes.push_back({"removed", d + 1, old_p.text, ""});
                plan.remove.push_back({d + 1, ""});
            }
        }
        // Additions go after the last old paragraph of the gap, or after the anchor before it:
        // with an anchor at index 2 and no old paragraphs between, that is 3. Zero means before
        // the first paragraph.
        const std::uint64_t after = old_gap.empty() ? old_cursor : old_gap.back() + 1;
        for (std::size_t c = 0; c < new_gap.size(); ++c) {
            if (used[c]) continue;
            const DocParagraph& new_p = new_paragraphs[new_gap[c]];
            comparison.changes.push_back({"added", after, "", new_p.text});
            plan.insert.push_back({after, new_p.text, ""});
        }
        // Steps over the anchor itself, which is equal in both versions and needs no edit.
        old_cursor = ai + 1;
        new_cursor = aj + 1;
    }
    // Edits go into the base, not the changed file. A failure here fails the whole comparison,
    // even though the list of changes is complete by then.
    VRK_TRY_ASSIGN(DocxEditOutcome outcome, apply_docx_edits(base, plan, author, date));
    comparison.docx = std::move(outcome.docx);
    return comparison;
}

}  // namespace vrk::documents
