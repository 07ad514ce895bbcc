// The numbered paragraphs of a docx: the tokeniser and tree that keep the
// source bytes, the paragraph numbering (empty and table paragraphs counted),
// the visible text of runs and the reader's Russian errors.
#include "core/documents/docx_paragraphs.hpp"

#include <gtest/gtest.h>

#include "core/documents/docx_runs.hpp"
#include "core/documents/docx_tokens.hpp"
#include "core/documents/docx_tree.hpp"
#include "core/documents/paragraph_digest.hpp"
#include "core/text/xml_entities.hpp"
#include "tests/support/document_files.hpp"

namespace vrk::documents {
namespace {

using test::zip_package;

std::string docx(const std::string& body) { return test::docx_with_body(body); }

// Takes only the body markup. A read error is recorded as a failure and yields an empty list, so
// the caller can go on comparing.
std::vector<DocParagraph> paragraphs_of(const std::string& body) {
    auto read = docx_paragraphs(docx(body));
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().text());
    return read.ok() ? *read : std::vector<DocParagraph>{};
}

TEST(DocxTokens, KindsNamesAndContiguousOffsets) {
    // The > inside the comment and the tag inside the CDATA section must not end or open anything.
    // The closing tag has blanks after its name, which stay in the source but not in the name, and
    // <> counts as an open tag with an empty name.
    const std::string text =
        "<?xml version=\"1.0\"?><!-- a > b --><w:p w:x=\"1\">x<![CDATA[<y>]]><w:br/></w:p  ><>";
    const auto tokens = parse_xml_nodes(text);
    struct Expected {
        TokenKind kind;
        std::string name;
        std::string source;
    };
    const std::vector<Expected> expected = {
        {TokenKind::Markup, "", "<?xml version=\"1.0\"?>"},
        {TokenKind::Markup, "", "<!-- a > b -->"},
        {TokenKind::Open, "w:p", "<w:p w:x=\"1\">"},
        {TokenKind::Text, "", "x"},
        {TokenKind::Markup, "", "<![CDATA[<y>]]>"},
        {TokenKind::SelfClosing, "w:br", "<w:br/>"},
        {TokenKind::Close, "w:p", "</w:p  >"},
        {TokenKind::Open, "", "<>"},
    };
    ASSERT_EQ(tokens.size(), expected.size());
    // Each token has to start where the one before it ended, and the last has to end with the
    // text. Joined together, the tokens then give back the source without gaps or overlaps.
    std::size_t at = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tokens[i].kind, expected[i].kind);
        EXPECT_EQ(tokens[i].name, expected[i].name);
        EXPECT_EQ(tokens[i].start, at);
        EXPECT_EQ(text.substr(tokens[i].start, tokens[i].end - tokens[i].start),
                  expected[i].source);
        at = tokens[i].end;
    }
    EXPECT_EQ(at, text.size());
}

TEST(DocxTokens, AnUnterminatedTagRunsToTheEnd) {
    const std::string text = "a<w:t xml:space=\"preserve\"";
    const auto tokens = parse_xml_nodes(text);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].kind, TokenKind::Open);
    EXPECT_EQ(tokens[1].name, "w:t");
    // With no closing bracket the tag takes all that is left, so the tokens still cover the whole
    // text.
    EXPECT_EQ(tokens[1].end, text.size());
}

TEST(DocxTree, WritesStartTagsVerbatimAndEndTagsPlain) {
    const std::string text =
        "<w:p  w:rsidR=\"00A1\" ><w:r><w:t>a &amp; b</w:t ></w:r><w:br/></w:p >";
    const auto tokens = parse_xml_nodes(text);
    // Builds the element that starts at token 0. The result also names the token that closed it,
    // here the final one, so a caller knows where to go on.
    auto walked = docx_walk_nodes(text, tokens, 0);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->last, tokens.size() - 1);
    std::string out;
    write_node(walked->element, out);
    // The blanks inside the first start tag survive, and those in the end tags are dropped. The
    // reference stays as written in the XML; only the node text below decodes it.
    EXPECT_EQ(out, "<w:p  w:rsidR=\"00A1\" ><w:r><w:t>a &amp; b</w:t></w:r><w:br/></w:p>");
    EXPECT_EQ(node_text(walked->element), "a & b");
}

TEST(DocxTree, RefusesNestingBeyondTheLimit) {
    std::string text;
    // Two levels past the limit. The walk gives no tree, and the reader has to turn that into an
    // error with a message rather than an empty list of paragraphs.
    for (std::size_t i = 0; i < kMaxXmlDepth + 2; ++i) text += "<w:sdt>";
    const auto tokens = parse_xml_nodes(text);
    EXPECT_FALSE(docx_walk_nodes(text, tokens, 0));
    const std::string deep = docx("<w:p>" + text + "</w:p>");
    auto read = docx_paragraphs(deep);
    ASSERT_FALSE(read.ok());
    EXPECT_FALSE(read.error().text().empty());
}

TEST(XmlReferences, DecodesEntitiesAndCharacterReferencesOnly) {
    // Decoding is done once, so &amp;amp; gives &amp; and not a bare ampersand. A reference runs
    // from an ampersand to the next semicolon: in the third case that is "&y z &lt;", which is
    // unknown and stays whole. A plus sign before the digits is accepted, but a minus, a capital
    // X, a surrogate, a value above 10FFFF and an empty number are left as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&lt;b&gt; &amp;amp; &#1046;&#x416; &#X416; &foo;", "<b> &amp; ЖЖ &#X416; &foo;"},
        {"a & b", "a & b"},
        {"x &y z &lt; w", "x &y z &lt; w"},
        {"&quot;&apos;&#+65;&#x+42;&#-1;&#xD800;&#x110000;&#;", "\"'AB&#-1;&#xD800;&#x110000;&#;"},
    };
    for (const auto& [raw, decoded] : cases)
        EXPECT_EQ(text::decode_xml_references(raw), decoded) << raw;
    // The apostrophe is not escaped, so the result fits only attributes in double quotes.
    EXPECT_EQ(text::xml_escape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
}

TEST(DocxParagraphs, NumbersEveryTopLevelParagraph) {
    const auto got = paragraphs_of(
        "<w:p/>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>ячейка 1</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>ячейка 2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>после</w:t></w:r><w:r><w:pict><w:txbxContent><w:p><w:r><w:t>рамка</w:t></"
        "w:r></w:p>"
        "</w:txbxContent></w:pict></w:r></w:p>"
        "<w:p></w:p>");
    // Each entry holds the text, the number and whether it is in a table. The paragraph inside the
    // text box gets no number, and its text is not added to paragraph 4 that holds the box.
    const std::vector<DocParagraph> expected = {{"", 1, false},
                                                {"ячейка 1", 2, true},
                                                {"ячейка 2", 3, true},
                                                {"после", 4, false},
                                                {"", 5, false}};
    EXPECT_EQ(got, expected);
}

TEST(DocxParagraphs, StrayAndUnclosedTableTagsDoNotLeak) {
    // A stray </w:tc> changes nothing; the table's end tag closes the cell it
    // left open, so the paragraph after the table is outside it.
    const auto got = paragraphs_of(
        "</w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tbl>"
        "<w:p><w:r><w:t>c</w:t></w:r></w:p>");
    // If the stray end tag lowered a depth count, the cell would only bring it back to zero and
    // "b" would read as outside the table.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].in_table);
    EXPECT_TRUE(got[1].in_table);
    EXPECT_FALSE(got[2].in_table);
}

TEST(DocxParagraphs, VisibleTextOfRuns) {
    // Tabs, breaks and hyphens that are elements become characters. Deleted and moved-away text is
    // left out, while insertions, hyperlinks and content controls are searched for runs. Text
    // inside paragraph properties does not count, and a field character adds nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:noBreakHyphen/><w:cr/></w:r>",
         "a\tb\nc-\n"},
        {"<w:del><w:r><w:delText>old</w:delText></w:r></w:del><w:ins><w:r><w:t>new</w:t></w:r></"
         "w:ins>",
         "new"},
        {"<w:moveFrom><w:r><w:t>away</w:t></w:r></w:moveFrom><w:hyperlink><w:r><w:t>link</w:t></"
         "w:r></w:hyperlink>",
         "link"},
        {"<w:sdt><w:sdtContent><w:r><w:t xml:space=\"preserve\"> in &lt;sdt&gt; "
         "</w:t></w:r></w:sdtContent></w:sdt>",
         " in <sdt> "},
        {"<w:pPr><w:rPr><w:t>mark</w:t></w:rPr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:fldChar/"
         "><w:t>x</w:t></w:r>",
         "x"},
    };
    for (const auto& [content, text] : cases) {
        const auto got = paragraphs_of("<w:p>" + content + "</w:p>");
        ASSERT_EQ(got.size(), 1u) << content;
        EXPECT_EQ(got[0].text, text) << content;
    }
}

TEST(DocxRuns, PathsPropsAndNodePieces) {
    const std::string text =
        "<w:p><w:pPr/><w:r w:rsidR=\"1\"><w:rPr><w:i/></w:rPr><w:t>ab</w:t><w:drawing/></w:r>"
        "<w:hyperlink>\n<w:r><w:t>c</w:t></w:r></w:hyperlink></w:p>";
    // The token list is a temporary that is gone after this line, so the tree must not refer to
    // it; the text itself stays alive for the whole test.
    auto walked = docx_walk_nodes(text, parse_xml_nodes(text), 0);
    ASSERT_TRUE(walked);
    const auto runs = paragraph_runs(walked->element);
    ASSERT_EQ(runs.size(), 2u);
    // A path is the list of child positions leading from the paragraph to the run. The properties
    // are child 0 and the first run is child 1.
    EXPECT_EQ(runs[0].path, (std::vector<std::size_t>{1}));
    EXPECT_EQ(runs[0].open_tag, "<w:r w:rsidR=\"1\">");
    ASSERT_TRUE(runs[0].props);
    EXPECT_EQ(runs[0].props->name, "w:rPr");
    ASSERT_EQ(runs[0].pieces.size(), 3u);
    // The drawing is kept as a node, so an edit can carry it along, but it adds nothing to the
    // text of the runs.
    EXPECT_TRUE(std::holds_alternative<XmlNode>(runs[0].pieces[2]));
    // The line feed inside the hyperlink is a text child of its own at position 0, which puts the
    // run at 1.
    EXPECT_EQ(runs[1].path, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(runs_text(runs), "abc");
}

TEST(DocxParagraphs, ErrorsInRussian) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not a zip at all", "это не документ Word (.docx)"},
        {zip_package({{"word/other.xml", "<x/>"}}),
         "в файле нет текста документа (word/document.xml) — это не .docx"},
    };
    for (const auto& [bytes, error] : cases) {
        auto read = docx_paragraphs(bytes);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().text(), error);
    }
    // The byte ff can never occur in UTF-8.
    auto not_utf8 = docx_paragraphs(zip_package({{"word/document.xml", "<w:p>\xff</w:p>"}}));
    ASSERT_FALSE(not_utf8.ok());
    EXPECT_NE(not_utf8.error().text().find("utf-8"), std::string::npos);
    // A body without paragraphs is a valid document and gives an empty list, not an error.
    auto empty = docx_paragraphs(docx("<w:tbl/>"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(FragmentsDigest, SkipsBlankParagraphsAndCutsAtTheBudget) {
    // The blank paragraph is left out, but the others keep their numbers, so the digest jumps from
    // 1 to 3 and an edit plan can still refer to them. A line break inside a paragraph is shown as
    // a slash to keep each on one line.
    const std::vector<DocParagraph> paragraphs = {
        {"Первый", 1, false}, {"  ", 2, false}, {"в\nтаблице", 3, true}, {"последний", 4, false}};
    const std::string full = "[1] Первый\n[3] (таблица) в / таблице\n[4] последний\n";
    auto all = doc_fragments_digest(paragraphs, 1000);
    EXPECT_EQ(all.text, full);
    EXPECT_FALSE(all.cut);
    // The budget counts characters, not bytes: exactly the first two lines fit.
    auto cut = doc_fragments_digest(paragraphs, 11 + 26);
    EXPECT_EQ(cut.text, "[1] Первый\n[3] (таблица) в / таблице\n");
    // The last line needs 14 more characters than the 37 allowed, so it is dropped whole and the
    // digest is marked as cut.
    EXPECT_TRUE(cut.cut);
}

}  // namespace
}  // namespace vrk::documents
