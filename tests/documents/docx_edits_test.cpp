// Applying edit plans to a docx: every change tracked with author and date,
// explanations as comments registered once in the package, untouched bytes
// kept, items that cannot be applied reported in Russian and passed over.
#include "core/documents/docx_edits.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/documents/docx_paragraphs.hpp"
#include "core/documents/zip_archive.hpp"
#include "tests/support/document_files.hpp"

namespace vrk::documents {
namespace {

using test::docx_document_xml;
using test::zip_package;

// One fixed date for the whole file lets the expected XML be compared byte for byte.
constexpr std::string_view kDate = "2026-12-18T10:00:00Z";

// The text goes into the XML unescaped, so callers pass only text without & or <.
std::string para(const std::string& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The content types and relationships begin as empty roots, which gives a plan with an explanation
// a place to register the comments part. The wrapper around the body adds a section mark of its
// own, which a test below has to count.
std::string docx(const std::string& body) {
    return zip_package({{"[Content_Types].xml", "<Types></Types>"},
                        {"word/_rels/document.xml.rels", "<Relationships></Relationships>"},
                        {"word/document.xml", docx_document_xml(body)}});
}

// Parses the parts an edit may write, so a broken tag shows up even in tests that look only at
// paragraph texts. A failed ASSERT returns from this helper alone; the calling test goes on.
void expect_well_formed(const std::string& bytes) {
    for (const char* name : {"word/document.xml", "word/comments.xml",
                             "word/_rels/document.xml.rels", "[Content_Types].xml"}) {
        auto archive = ZipArchive::open(bytes);
        ASSERT_TRUE(archive);
        auto content = archive->read(name);
        // A missing part is no failure: the comments part, for one, is absent when neither the
        // source nor the plan has a comment.
        if (!content) continue;
        pugi::xml_document xml;
        EXPECT_TRUE(xml.load_string(content->c_str())) << name << ": " << *content;
    }
}

// Applies the plan and checks the result for well-formed XML before handing it over. On failure it
// records the error and returns an empty outcome, so the caller's own expectations fail too
// instead of dereferencing a failed result.
DocxEditOutcome edited(const std::string& bytes, const EditPlan& plan,
                       std::string_view author = "Редактор") {
    auto outcome = apply_docx_edits(bytes, plan, author, kDate);
    EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text());
    if (!outcome.ok()) return {};
    expect_well_formed(outcome->docx);
    return std::move(*outcome);
}

// Reads the result back through the paragraph reader, which shows inserted text and leaves out
// deleted text. A read error becomes the single element of the list, so a failed comparison prints
// its message.
std::vector<std::string> texts(const std::string& bytes) {
    std::vector<std::string> out;
    auto read = docx_paragraphs(bytes);
    if (!read.ok()) return {read.error().text()};
    for (const auto& p : *read) out.push_back(p.text);
    return out;
}

TEST(ApplyDocxEdits, ReplacementIsTrackedAndCommentedAroundTheUntouchedBytes) {
    // The attribute and the space in the end tag are there to catch rewriting: the tree writer
    // puts end tags out plain, so this paragraph would come back as </w:p> if it were parsed and
    // written again.
    const std::string first = "<w:p w:rsidR=\"1\"><w:r><w:t>Первый</w:t></w:r></w:p >";
    const std::string last =
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Ячейка</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    const std::string source =
        docx(first +
             "<w:p><w:r w:rsidR=\"00A1\"><w:rPr><w:b/></w:rPr><w:t>Hello world!</w:t></w:r></w:p>" +
             last);
    // The explanation has blanks around it and the author has characters that XML reserves; the
    // comment must come out trimmed and both attributes escaped. The three lists of the plan are
    // edits, insertions and removals, in that order.
    const auto outcome = edited(
        source, {{{2, "world", "there", " потому что \n", std::nullopt}}, {}, {}}, "A & \"B\" <c>");
    EXPECT_EQ(outcome.done, 1u);
    EXPECT_TRUE(outcome.skipped.empty());
    const std::string attrs =
        "w:author=\"A &amp; &quot;B&quot; &lt;c&gt;\" w:date=\"2026-12-18T10:00:00Z\"";
    const std::string bold = "<w:rPr><w:b/></w:rPr>";
    // The run "Hello world!" is split in three: "Hello " and "!" keep the bold look, and "world"
    // turns into a deletion followed by its insertion. The comment range encloses both, and its
    // reference run comes straight after the range end. Split runs are written with a bare start
    // tag, so the rsidR of the source run is gone.
    EXPECT_EQ(
        test::zip_entry(outcome.docx, "word/document.xml"),
        docx_document_xml(
            first + "<w:p><w:r>" + bold + "<w:t xml:space=\"preserve\">Hello </w:t></w:r>" +
            "<w:commentRangeStart w:id=\"0\"/><w:del w:id=\"1101\" " + attrs + "><w:r>" + bold +
            "<w:delText xml:space=\"preserve\">world</w:delText></w:r></w:del><w:ins "
            "w:id=\"1102\" " +
            attrs + "><w:r>" + bold + "<w:t xml:space=\"preserve\">there</w:t></w:r></w:ins>" +
            "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r><w:r>" +
            bold + "<w:t xml:space=\"preserve\">!</w:t></w:r></w:p>" + last));
    EXPECT_EQ(
        test::zip_entry(outcome.docx, "word/comments.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:comment w:id=\"0\" w:author=\"A &amp; &quot;B&quot; &lt;c&gt;\" "
        "w:date=\"2026-12-18T10:00:00Z\" "
        "w:initials=\"ВК\"><w:p><w:r><w:t xml:space=\"preserve\">потому "
        "что</w:t></w:r></w:p></w:comment>"
        "</w:comments>");
    EXPECT_EQ(texts(outcome.docx), (std::vector<std::string>{"Первый", "Hello there!", "Ячейка"}));
}

// Each case applies one edit to the paragraph "да и да" and compares both the text and the report.
TEST(ApplyDocxEdits, PlacesEditsAndReportsWhatItCannotApply) {
    // Longer than the 60 characters that a report quotes, so the cut is visible.
    const std::string hundred(100, 'x');
    struct Case {
        std::string name;
        Edit edit;
        std::vector<std::string> texts;
        std::vector<std::string> skipped;
    };
    // Positions count characters from 0, not bytes: in "да и да" the second "да" is at 5, though
    // it begins at byte 8 in UTF-8. At 1 there is no "да", so the first one is taken. An empty
    // find inserts at the given position, here before the "и" at 3, or at the end when there is
    // none. Paragraph numbers start at 1, so 0 is reported just like 7.
    const std::vector<Case> cases = {
        {"at names the second occurrence", {1, "да", "нет", "", 5}, {"да и нет"}, {}},
        {"a wrong at falls back to the first", {1, "да", "нет", "", 1}, {"нет и да"}, {}},
        {"tolerant match", {1, "И", "или", "", std::nullopt}, {"да или да"}, {}},
        {"empty find appends", {1, "", "!", "", std::nullopt}, {"да и да!"}, {}},
        {"empty find at 3 inserts there", {1, "", "-", "", 3}, {"да -и да"}, {}},
        {"empty find and replace",
         {1, "", "", "", std::nullopt},
         {"да и да"},
         {"[1] не нашёлся фрагмент «»"}},
        {"paragraph 0", {0, "да", "нет", "", std::nullopt}, {"да и да"}, {"абзаца 0 нет"}},
        {"paragraph past the end",
         {7, "да", "нет", "", std::nullopt},
         {"да и да"},
         {"абзаца 7 нет"}},
        {"fragment quoted by its first 60 characters",
         {1, hundred, "", "", std::nullopt},
         {"да и да"},
         {"[1] не нашёлся фрагмент «" + hundred.substr(0, 60) + "»"}},
    };
    const std::string source = docx(para("да и да"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = edited(source, {{c.edit}, {}, {}});
        EXPECT_EQ(texts(outcome.docx), c.texts);
        EXPECT_EQ(outcome.skipped, c.skipped);
        // There is one edit per case, so it is either counted as done or reported, never both.
        EXPECT_EQ(outcome.done, c.skipped.empty() ? 1u : 0u);
    }
    // A plan that changes nothing leaves the main part as it was.
    EXPECT_EQ(test::zip_entry(edited(source, {{{3, "x", "y", "", std::nullopt}}, {}, {}}).docx,
                              "word/document.xml"),
              test::zip_entry(source, "word/document.xml"));
}

TEST(ApplyDocxEdits, DeletionOverSeveralRunsAndTheirNodes) {
    // The visible text is "abcdef". The field instruction PAGE is not part of it, so "bcde" can
    // match across all three runs.
    const std::string source = docx(
        "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>ab</w:t></w:r>"
        "<w:r><w:fldChar "
        "w:fldCharType=\"begin\"/><w:instrText>PAGE</w:instrText><w:t>cd</w:t></w:r>"
        "<w:r><w:rPr><w:u/></w:rPr><w:t>ef</w:t></w:r></w:p>");
    // The range covers characters 1 to 5, and the field character sits at 2, inside it. The tab
    // and the line feed in the replacement must turn into elements of their own.
    const auto outcome = edited(source, {{{1, "bcde", "X\tY\nZ", "", std::nullopt}}, {}, {}});
    const std::string xml = test::zip_entry(outcome.docx, "word/document.xml");
    // A field character inside the range goes with the text; its instruction
    // is deleted as an instruction.
    EXPECT_NE(
        xml.find("<w:r><w:fldChar w:fldCharType=\"begin\"/><w:delInstrText>PAGE</w:delInstrText>"
                 "<w:delText xml:space=\"preserve\">cd</w:delText></w:r></w:del>"),
        std::string::npos)
        << xml;
    // A deletion cannot reach across runs with different looks, so "b", "cd" and "e" get one each,
    // while the replacement is a single insertion.
    EXPECT_EQ(test::occurrences(xml, "<w:del "), 3u);
    EXPECT_EQ(test::occurrences(xml, "<w:ins "), 1u);
    // The insertion takes the first run's look and stands in the last run's place.
    EXPECT_NE(
        xml.find(
            "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">X</w:t><w:tab/><w:t "
            "xml:space=\"preserve\">Y</w:t><w:br/><w:t xml:space=\"preserve\">Z</w:t></w:r></w:ins>"
            "<w:r><w:rPr><w:u/></w:rPr><w:t xml:space=\"preserve\">f</w:t></w:r></w:p>"),
        std::string::npos)
        << xml;
    EXPECT_EQ(texts(outcome.docx), (std::vector<std::string>{"aX\tY\nZf"}));

    // One standing exactly at the start of the range stays before the deletion.
    const auto at_start =
        edited(docx("<w:p><w:r><w:t>ab</w:t></w:r><w:r><w:fldChar/><w:t>cd</w:t></w:r></w:p>"),
               {{{1, "cd", "", "", std::nullopt}}, {}, {}});
    // The range is 2 to 4 here and the field character sits at 2. It must end up in a closed run
    // of its own, directly before the deletion.
    EXPECT_NE(
        test::zip_entry(at_start.docx, "word/document.xml").find("<w:r><w:fldChar/></w:r><w:del "),
        std::string::npos);
}

TEST(ApplyDocxEdits, RemovalsAndInsertionsInPlanOrder) {
    // Paragraph 1 carries a centred alignment, bold mark formatting and a section mark, to show
    // which of them new paragraphs inherit. Paragraph 3 is empty and has no runs to delete.
    const std::string source = docx(
        "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/></w:rPr><w:sectPr/></w:pPr>"
        "<w:r><w:t>один</w:t></w:r></w:p>" +
        para("два") + "<w:p/>" + para("четыре") + para("пять"));
    EditPlan plan;
    plan.edits = {{2, "два", "2", "", std::nullopt}};
    // Paragraph 2 is both edited and removed, and there is no paragraph 9.
    plan.remove = {{2, "лишнее"}, {3, ""}, {9, ""}};
    // Position 0 means before the first paragraph, and 99 lies past the end and lands last. Two
    // insertions at one position keep the order of the plan. Trailing blank lines make no extra
    // paragraphs, and a text of blanks alone inserts nothing.
    plan.insert = {{0, "начало А", ""},      {0, "начало Б\n\n  ", "почему"},
                   {4, "после четырёх", ""}, {4, "ещё", ""},
                   {99, "в конце", ""},      {1, "  \n ", ""}};
    const auto outcome = edited(source, plan);
    // The five insertions with text all count; the edit and the three removals add two between
    // them.
    EXPECT_EQ(outcome.done, 1u + 1u + 5u);
    // Removed paragraphs 2 and 3 read as empty rather than vanish: the removal is only tracked, so
    // the paragraph elements stay in the document.
    EXPECT_EQ(texts(outcome.docx),
              (std::vector<std::string>{"начало А", "начало Б", "один", "", "", "четыре",
                                        "после четырёх", "ещё", "пять", "в конце"}));
    const std::string xml = test::zip_entry(outcome.docx, "word/document.xml");
    // The removed paragraph's mark is deleted so that accepting joins it to the next.
    EXPECT_NE(xml.find("<w:pPr><w:rPr><w:del w:id="), std::string::npos) << xml;
    // New paragraphs keep the template's look but not its mark formatting or section.
    EXPECT_NE(xml.find("<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:ins w:id="),
              std::string::npos)
        << xml;
    EXPECT_EQ(test::occurrences(xml, "<w:sectPr/>"), 2u);  // the first paragraph's and the body's
    EXPECT_EQ(test::occurrences(xml, "<w:commentRangeStart w:id=\"1\"/>"), 1u);
    // One comment comes from the reason for removing paragraph 2, the other from the second
    // insertion; items with an empty reason add none.
    EXPECT_EQ(test::occurrences(test::zip_entry(outcome.docx, "word/comments.xml"), "<w:comment "),
              2u);
}

TEST(ApplyDocxEdits, NumbersRevisionsAndCommentsAboveThoseInTheDocument) {
    // A bookmark is no revision, yet its id counts: numbering goes on from the largest id in the
    // main part, so 57 gives 1158 for the first revision, where a document without ids gives 1101.
    const std::string body = "<w:p><w:bookmarkStart w:id=\"57\"/><w:r><w:t>abc</w:t></w:r></w:p>";
    struct Case {
        std::string name;
        std::optional<std::string> comments;
        std::string first_comment;
    };
    // Comment ids have a numbering of their own. Without a comments part they start at 0; with one
    // they start 100 above the largest id, so 4 gives 104 and a part without ids gives 100.
    const std::vector<Case> cases = {
        {"no comments part", std::nullopt, "w:id=\"0\""},
        {"largest comment 4",
         "<w:comments><w:comment w:id=\"4\"/><w:comment w:id=\"+2\"/></w:comments>",
         "w:id=\"104\""},
        {"comments without ids", "<w:comments></w:comments>", "w:id=\"100\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> entries = {
            {"word/document.xml", docx_document_xml(body)}};
        if (c.comments) entries.emplace_back("word/comments.xml", *c.comments);
        const auto outcome =
            edited(zip_package(entries), {{{1, "b", "B", "why", std::nullopt}}, {}, {}});
        const std::string xml = test::zip_entry(outcome.docx, "word/document.xml");
        // The deletion takes the first number and the insertion the next, whatever the comments
        // part holds.
        EXPECT_NE(xml.find("<w:del w:id=\"1158\""), std::string::npos) << xml;
        EXPECT_NE(xml.find("<w:ins w:id=\"1159\""), std::string::npos) << xml;
        EXPECT_NE(xml.find("<w:commentRangeStart " + c.first_comment + "/>"), std::string::npos)
            << xml;
        EXPECT_NE(test::zip_entry(outcome.docx, "word/comments.xml")
                      .find("<w:comment " + c.first_comment),
                  std::string::npos);
    }
}

TEST(ApplyDocxEdits, FailsOnDocumentsItCannotRead) {
    // The first input begins with the zip signature but is no archive; the second is a proper
    // archive without the main part. The blank after \x04 has to stay, because a hex escape would
    // otherwise take in the "da" that follows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PK\x03\x04 damaged", "это не документ Word (.docx)"},
        {zip_package({{"word/styles.xml", "<w:styles/>"}}),
         "в файле нет текста документа (word/document.xml) — это не .docx"},
    };
    for (const auto& [bytes, error] : cases) {
        // The plan is empty, so the error must come from reading the document and not from an item
        // of the plan.
        auto outcome = apply_docx_edits(bytes, EditPlan{}, "a", kDate);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().text(), error);
    }
}

}  // namespace
}  // namespace vrk::documents
