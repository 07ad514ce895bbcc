// Two versions of a docx compared: unchanged paragraphs anchored, the rest
// paired by word similarity (0.45 and up is a change), and the differences
// tracked in the older version so that accepting them gives the newer one.
#include "core/documents/docx_compare.hpp"

#include <gtest/gtest.h>

#include "core/documents/docx_paragraphs.hpp"
#include "tests/support/document_files.hpp"

namespace vrk::documents {

// Shown in failures as the kind, the number and both texts.
void PrintTo(const VersionChange& c, std::ostream* os) {
    *os << c.kind << " " << c.p << " «" << c.old_text << "» → «" << c.new_text << "»";
}

namespace {

using test::docx_with_paragraphs;
using test::zip_package;
using Texts = std::vector<std::string>;

// A fixed date keeps the redline independent of the clock and lets a test look for it in the
// markup.
constexpr std::string_view kDate = "2026-12-18T10:00:00Z";

// Numbered words make the overlap of two texts exact: words(0, 3) is "w0 w1 w2" and shares nothing
// with words(100, 3).
std::string words(std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count; ++i)
        out += (out.empty() ? "w" : " w") + std::to_string(i);
    return out;
}

// The non-blank paragraph texts of a document, white space evened out.
Texts visible(const std::string& docx) {
    Texts out;
    auto read = docx_paragraphs(docx);
    // A file that cannot be read gives its error as the only item, so a failed comparison of texts
    // prints the reason.
    if (!read.ok()) return {read.error().text()};
    for (const auto& p : *read)
        if (auto text = normalize_spaces(p.text); !text.empty()) out.push_back(text);
    return out;
}

TEST(CompareHelpers, TokensSimilarityAndSubsequence) {
    // A run of white space is one token and keeps its length, and each punctuation mark stands
    // alone. Joined again, the tokens give the input back, so a diff over them loses nothing.
    EXPECT_EQ(split_diff_tokens("Срок  оплаты, 10!"),
              (Texts{"Срок", "  ", "оплаты", ",", " ", "10", "!"}));
    EXPECT_EQ(split_diff_tokens(""), Texts{});
    // No-break and ideographic spaces count as white space too.
    EXPECT_EQ(normalize_spaces(" \ta\u00a0\u00a0b\u3000 "), "a b");
    // The share of common words: 3 of 4 gives 0.75, 9 of 20 gives 0.45 and 8 of 20 gives 0.4, the
    // last two lying on either side of the limit for a change. Case matters, so "Да" and "да" have
    // nothing in common.
    const std::vector<std::tuple<std::string, std::string, double>> similarities = {
        {"Срок оплаты 10 дней.", "Срок оплаты 15 дней.", 0.75},
        {words(0, 20), words(0, 9) + " " + words(100, 11), 0.45},
        {words(0, 20), words(0, 8) + " " + words(100, 12), 0.4},
        {"", "a", 0.0},
        {"Да", "да", 0.0},
    };
    for (const auto& [a, b, similarity] : similarities)
        EXPECT_DOUBLE_EQ(paragraph_similarity(a, b), similarity) << a;
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    // A pair holds the index in the first list, then the index in the second. The two items swap
    // places, so only one of them can be kept.
    EXPECT_EQ(lcs_pairs({"x", "y"}, {"y", "x"}),
              (Pairs{{1, 0}}));  // on a tie the first list's item is passed over
    EXPECT_EQ(lcs_pairs({"a", "b", "c"}, {"a", "c"}), (Pairs{{0, 0}, {2, 1}}));
    EXPECT_EQ(lcs_pairs({}, {"a"}), Pairs{});
}

TEST(CompareDocxVersions, ChangesOfTheEdgeCases) {
    struct Case {
        std::string name;
        Texts base;
        Texts changed;
        // The number in a change counts the older version's paragraphs from 1. For an added
        // paragraph it is the one it follows, with 0 for a place before the first.
        std::vector<VersionChange> changes;
        bool reads_as_changed = true;  // false where added paragraphs land in another order
    };
    // With equal similarity, "a b c d" shares 2 of 4 words with both candidates and is paired with
    // the later. The earlier is then added after paragraph 1, so the redline shows the two in the
    // opposite order, hence the false. A moved paragraph has no kind of its own: the longer run
    // "b", "c" is anchored, and "a" is removed at 1 and added after 3.
    const std::vector<Case> cases = {
        {"same texts", {"a b", "c"}, {"a b", "c"}, {}},
        {"white space only", {"a  b", " c\t"}, {"a b", "c"}, {}},
        {"blank paragraphs never count", {"a", "", "b"}, {"a", "b", " "}, {}},
        {"one word changed",
         {"Вступление", "Срок оплаты 10 дней."},
         {"Вступление", "Срок оплаты 15 дней."},
         {{"changed", 2, "Срок оплаты 10 дней.", "Срок оплаты 15 дней."}}},
        {"added before the first paragraph",
         {"a b"},
         {"Новое", "a b"},
         {{"added", 0, "", "Новое"}}},
        {"added after a removed one",
         {"x", "совсем другое", "y"},
         {"x", "ничего общего", "y"},
         {{"removed", 2, "совсем другое", ""}, {"added", 2, "", "ничего общего"}}},
        {"equal similarity pairs the later",
         {"a b c d"},
         {"a b x y", "a b z w"},
         {{"changed", 1, "a b c d", "a b z w"}, {"added", 1, "", "a b x y"}},
         false},
        {"nine of twenty words is a change",
         {words(0, 20)},
         {words(0, 9) + " " + words(100, 11)},
         {{"changed", 1, words(0, 20), words(0, 9) + " " + words(100, 11)}}},
        {"eight of twenty is not",
         {words(0, 20)},
         {words(0, 8) + " " + words(100, 12)},
         {{"removed", 1, words(0, 20), ""}, {"added", 1, "", words(0, 8) + " " + words(100, 12)}}},
        {"moved paragraph",
         {"a", "b", "c"},
         {"b", "c", "a"},
         {{"removed", 1, "a", ""}, {"added", 3, "", "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = docx_with_paragraphs(c.base);
        const std::string changed = docx_with_paragraphs(c.changed);
        auto comparison = compare_docx_versions(base, changed, "Сравнение", kDate);
        ASSERT_TRUE(comparison.ok()) << comparison.error().text();
        EXPECT_EQ(comparison->changes, c.changes);
        // Reading a redline shows its insertions and hides its deletions: the
        // newer version's text.
        if (c.reads_as_changed) {
            EXPECT_EQ(visible(comparison->docx), visible(changed));
        }
        // With nothing to track, the older version's markup must stay byte for byte, even where
        // its white space differs from the newer one's.
        if (c.changes.empty()) {
            EXPECT_EQ(test::zip_entry(comparison->docx, "word/document.xml"),
                      test::zip_entry(base, "word/document.xml"));
        }
    }
}

TEST(CompareDocxVersions, EditsOnlyTheWordsThatDiffer) {
    // Three numbers are replaced and two words are added at the end, so there should be three
    // deletions but no deletion for the added words.
    const std::string base =
        docx_with_paragraphs({"Срок оплаты 10 дней, штраф 5 процентов, до 1 мая"});
    const std::string changed =
        docx_with_paragraphs({"Срок оплаты 15 дней, штраф 7 процентов, до 2 мая и далее"});
    auto comparison = compare_docx_versions(base, changed, "Сравнение", kDate);
    ASSERT_TRUE(comparison.ok());
    const std::string xml = test::zip_entry(comparison->docx, "word/document.xml");
    // The angle brackets make sure that the number is the whole text of its element, with no
    // unchanged neighbour struck out along with it.
    for (const char* deleted : {">10<", ">5<", ">1<"})
        EXPECT_NE(xml.find(deleted), std::string::npos) << deleted;
    std::size_t deletions = 0;
    for (std::size_t at = xml.find("<w:delText"); at != std::string::npos;
         at = xml.find("<w:delText", at + 1))
        ++deletions;
    EXPECT_EQ(deletions, 3u);
    // The space before "и" belongs to the insertion. Without xml:space="preserve" Word would drop
    // it and run the words together.
    EXPECT_NE(xml.find("<w:t xml:space=\"preserve\"> и далее</w:t></w:r></w:ins>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("w:author=\"Сравнение\" w:date=\"2026-12-18T10:00:00Z\""),
              std::string::npos);
    // Inserted text read and deleted text skipped must add up to the newer version.
    EXPECT_EQ(visible(comparison->docx), visible(changed));
}

TEST(CompareDocxVersions, TheBaseVersionsErrorComesFirst) {
    const std::string good = docx_with_paragraphs({"a"});
    const std::string no_document = zip_package({{"word/styles.xml", "<w:styles/>"}});
    const std::string no_archive = "not a zip";
    // The two kinds of bad file have different messages, so the last case, where both are bad,
    // shows which one was reported. In the second only the newer version is bad, and its error
    // must still come through.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {no_archive, good, "это не документ Word (.docx)"},
        {good, no_document, "в файле нет текста документа (word/document.xml) — это не .docx"},
        {no_document, no_archive,
         "в файле нет текста документа (word/document.xml) — это не .docx"},
    };
    for (const auto& [base, changed, error] : cases) {
        auto comparison = compare_docx_versions(base, changed, "a", kDate);
        ASSERT_FALSE(comparison.ok());
        EXPECT_EQ(comparison.error().text(), error);
    }
}

}  // namespace
}  // namespace vrk::documents
