// Attached files read as plain text for prompts: the reader chosen by the
// name (else the media type), each format's text over a small file made here,
// the lines trimmed and the whole cut to 12,000 characters; a damaged file,
// a scan and an unknown kind give no text, never an error.
#include "core/documents/document_text.hpp"

#include <gtest/gtest.h>

#include "core/documents/pptx_text.hpp"
#include "core/documents/rtf_text.hpp"
#include "core/text/unicode.hpp"
#include "tests/support/document_files.hpp"

namespace vrk::documents {
namespace {

using test::docx_document_xml;
using test::zip_package;

std::string docx(const std::string& body) { return test::docx_with_body(body); }

// The paragraphs go in as raw markup, so callers pass whole a:p elements and do any escaping
// themselves. An empty string still gives a well-formed slide, one with a text shape and no text
// in it.
std::string slide(const std::string& paragraphs) {
    return "<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree><p:sp><p:txBody>" + paragraphs +
           "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// The workbook lists three sheets to cover three ways a relationship can point at its part: a path
// relative to xl/, a path from the package root with a leading slash, and a part that is not in
// the package. The first sheet takes the caller's rows, the second is empty. A cell of type "s"
// holds an index into shared_strings, so that argument must have an si item for every index the
// rows use.
std::string xlsx(const std::string& sheet_rows, const std::string& shared_strings) {
    return zip_package({
        {"_rels/.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" "
         "Target=\"xl/workbook.xml\"/>"
         "</Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Счёт\" sheetId=\"1\" r:id=\"rId1\"/>"
         "<sheet name=\"Пусто\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"Нет\" sheetId=\"3\" "
         "r:id=\"rId3\"/>"
         "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://x/worksheet\" "
         "Target=\"/xl/worksheets/sheet2.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://x/worksheet\" Target=\"worksheets/missing.xml\"/>"
         "<Relationship Id=\"rId9\" Type=\"http://x/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<sst>" + shared_strings + "</sst>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData>" + sheet_rows + "</sheetData></worksheet>"},
        {"xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>"},
    });
}

TEST(ExtractDocumentText, EachKindOfFileGivesItsText) {
    // The empty paragraph should leave no line, and the last one loses its trailing spaces but
    // keeps its two leading ones.
    const std::string memo =
        test::docx_with_paragraphs({"Договор № 7", "", "  Сумма: 100 & 200  "});
    // Cells of a row are parted by a tab, w:br starts a new line and w:tab gives a tab. The last
    // paragraph guards against unescaping twice: "&amp;lt;" must come out as "&lt;", not as "<".
    const std::string table_docx = docx(
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>B</w:t></"
        "w:r></w:p>"
        "</w:tc></w:tr></w:tbl><w:p><w:r><w:t xml:space=\"preserve\"> x "
        "</w:t><w:br/><w:t>y</w:t><w:tab/>"
        "<w:t>z</w:t></w:r></w:p><w:p><w:r><w:t>&amp;lt;</w:t></w:r></w:p>");
    // The data starts at B2, yet the expected lines have no leading tab or blank line for the
    // unused column and row. Row 3 has only a styled cell without a value and gives no line. B2
    // holds the shared string index 0, which reads as "Товар", and the boolean 1 reads as "true".
    const std::string sheet = xlsx(
        "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\"><v>1500</v></c></row>"
        "<row r=\"3\"><c r=\"B3\" s=\"1\"/></row>"
        "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>итого</t></is></c><c "
        "r=\"C4\"><v>0.25</v></c>"
        "<c r=\"D4\" t=\"b\"><v>1</v></c></row>",
        "<si><t>Товар</t></si>");
    // The repeated cell gives its value twice. The empty row stands for 1,048,000 rows of 16,000
    // cells, over 16 billion if expanded, so a reader has to pass over empty repeats rather than
    // write them out.
    const std::string ods = zip_package(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"content.xml",
          "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" "
          "xmlns:text=\"x\"><office:body>"
          "<office:spreadsheet><table:table table:name=\"Лист1\">"
          "<table:table-row><table:table-cell "
          "office:value-type=\"string\"><text:p>Имя</text:p></table:table-cell>"
          "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
          "office:value=\"3\">"
          "<text:p>3</text:p></table:table-cell></table:table-row>"
          "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
          "table:number-columns-repeated=\"16000\"/></table:table-row>"
          "</table:table></office:spreadsheet></office:body></office:document-content>"}});
    // The entries are out of order so that slides must be sorted by number: as strings, slide10
    // would come before slide2. The rels entry is not a slide, and slide3 is not valid UTF-8, so
    // neither gets a heading. Runs of one paragraph join without a separator, while paragraphs go
    // on separate lines.
    const std::string presentation = zip_package({
        {"ppt/slides/slide10.xml", slide("<a:p><a:r><a:t>Десять</a:t></a:r></a:p>")},
        {"ppt/slides/_rels/slide1.xml.rels", "<Relationships/>"},
        {"ppt/slides/slide2.xml",
         slide("<a:p><a:r><a:t>Два</a:t></a:r><a:r><a:t>, и всё</a:t></a:r></a:p>")},
        {"ppt/slides/slide1.xml",
         slide("<a:p><a:r><a:t>Один</a:t></a:r></a:p><a:p><a:r><a:t>ещё</a:t></a:r></a:p>")},
        {"ppt/slides/slide3.xml", "<a:t>\xff\xfe</a:t>"},
    });

    // A text of nullopt means the file gives no text at all, which differs from an empty string.
    struct Case {
        std::string name, mime, bytes;
        std::optional<std::string> text;
    };
    // An empty media type leaves the choice to the name, which may be in capitals or just "pptx"
    // without a dot. An ending that picks no reader, as in data.tar.gz, falls back to the media
    // type, even one with a charset parameter. In notes.txt blank lines go, the ends of the whole
    // text are trimmed, the inner tab stays and the bad byte becomes U+FFFD. White space alone
    // counts as no text.
    const Case cases[] = {
        {"Memo.DOCX", "application/octet-stream", memo, "Договор № 7\n  Сумма: 100 & 200"},
        {"t.docm", "", table_docx, "A\tB\n x\ny\tz\n&lt;"},
        {"pptx", "", presentation, "Слайд 1\nОдин\nещё\nСлайд 2\nДва, и всё\nСлайд 10\nДесять"},
        {"счёт.xlsx", "", sheet, "Лист «Счёт»\nТовар\t1500\nитого\t0.25\ttrue\nЛист «Пусто»"},
        {"table.ods", "", ods, "Лист «Лист1»\nИмя\t3\t3"},
        {"scan.PDF", "", test::pdf_with_lines({"Invoice 42", "Total due"}),
         "Invoice 42\nTotal due"},
        {"notes.txt", "", "  first  \r\n\r\n   \n\tsecond\xff\n", "first\n\tsecond\xEF\xBF\xBD"},
        {"data.tar.gz", "text/plain; charset=utf-8", "архив?", "архив?"},
        {"report", "application/pdf", test::pdf_with_lines({"By type"}), "By type"},
        {"old.doc", "application/msword", "text", std::nullopt},
        {"old.ppt", "application/vnd.ms-powerpoint", "text", std::nullopt},
        {"photo.png", "image/png", "\x89PNG", std::nullopt},
        {"invite.ics", "text/calendar", "BEGIN:VCALENDAR", std::nullopt},
        {"notes.csv", "text/csv", " \n \t\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract_document_text(c.name, c.mime, c.bytes), c.text) << c.name;
}

// A damaged file, a scan without a text layer, a locked or cut archive: no
// text, whatever reader the name picks.
TEST(ExtractDocumentText, DamagedFilesAndScansGiveNoText) {
    const std::string memo = test::docx_with_paragraphs({"Текст"});
    const std::string pdf = test::pdf_with_lines({"Cut short"});
    // The media type is left empty below, so the name alone picks the reader. Half of memo lacks
    // the zip directory, which sits at the end of an archive, and other.docx is a sound archive
    // without word/document.xml. A stray non-UTF-8 byte costs a docx its whole text, whereas a
    // plain text file only gets a replacement character.
    const std::pair<std::string, std::string> cases[] = {
        {"scan.pdf", test::pdf_with_lines({})},
        {"broken.pdf", pdf.substr(0, 40)},
        {"noise.pdf", "not a pdf at all"},
        {"cut.docx", memo.substr(0, memo.size() / 2)},
        {"other.docx", zip_package({{"word/other.xml", "<w:t>x</w:t>"}})},
        {"latin1.docx",
         zip_package({{"word/document.xml",
                       docx_document_xml("<w:p><w:r><w:t>caf\xe9</w:t></w:r></w:p>")}})},
        {"table.xlsx", "PK\x03\x04 not really"},
        {"legacy.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0')},
        {"deck.pptx", "plain text"},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(extract_document_text(name, "", bytes), std::nullopt) << name;
}

TEST(ExtractDocumentText, ALongTextKeepsItsFirst12000Characters) {
    // Each line has 14 characters, so the loop stops at 1,429 lines, or 20,006 characters. A cut
    // at 12,000 falls after 857 lines and two letters, so trimming white space at the end cannot
    // shorten the result.
    std::string long_text;
    while (text::char_count(long_text) < 20'000) long_text += "Строка текста\n";
    const auto text = extract_document_text("long.txt", "", long_text);
    ASSERT_TRUE(text);
    // The limit counts characters, not bytes: Cyrillic letters take two bytes in UTF-8, so a cut
    // by bytes would leave far fewer.
    EXPECT_EQ(text::char_count(*text), kDocumentTextChars);
    EXPECT_TRUE(long_text.starts_with(*text));
}

TEST(PptxText, ReadsTheFirst200SlidesByNumberAndLeavesOutOneThatIsNotUtf8) {
    std::vector<std::pair<std::string, std::string>> entries;
    // Added from the highest number down, so the expected order can come only from sorting, not
    // from the archive. Slide 5 ends in an incomplete UTF-8 sequence.
    for (int n = 250; n >= 1; --n)
        entries.push_back({"ppt/slides/slide" + std::to_string(n) + ".xml",
                           n == 5 ? std::string("<a:t>\xc3</a:t>")
                                  : slide("<a:p><a:r><a:t>s</a:t></a:r></a:p>")});
    // This name also reads as number 7, which makes two entries with the same number; its slide
    // has no text, so only its heading is expected.
    entries.push_back({"ppt/slides/slide+007.xml", slide("")});
    entries.push_back({"ppt/slides/slideX.xml", slide("")});
    // The number is too large even for an unsigned 64-bit integer, and slideX has none.
    entries.push_back({"ppt/slides/slide99999999999999999999.xml", slide("")});
    const auto text = pptx_text(zip_package(entries));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("Слайд 1\ns\nСлайд 2\ns\nСлайд 3\ns\nСлайд 4\ns\nСлайд 6\n"))
        << text->substr(0, 200);
    // On equal numbers the entry name decides, and "+" sorts before "7", so the bare heading comes
    // first.
    EXPECT_NE(text->find("Слайд 7\nСлайд 7\ns\n"),
              std::string::npos);  // "+007" and "7", by entry name
    // Slide 5 still uses up one of the 200 places though it gives no text. With the extra "+007"
    // every number from 7 on moves one place back, which puts 199 in the last place.
    EXPECT_NE(text->find("Слайд 199\ns\n"), std::string::npos);
    EXPECT_EQ(text->find("Слайд 200\n"), std::string::npos);  // the 200th entry is the 199th number
    EXPECT_EQ(text->find("Слайд 201"), std::string::npos);
}

TEST(RtfText, KeepsTheTextAndDropsTheGroupsThatHoldNone) {
    // Backslashes are doubled for C++, so the reader sees single ones. A space that ends a control
    // word is not text, but one after a hex escape is, since the escape has a fixed length. Groups
    // such as the font table, the document info, pictures and those marked with \* vanish with all
    // they hold. The last case has no braces and ends in a lone backslash, where the reader must
    // not run past the input.
    const std::pair<std::string, std::string> cases[] = {
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1{\\*\\generator Word;}{\\info{\\title T}}Text}", "Text"},
        {"{\\rtf1 \\'e0\\'e1 \\'80\\'a8\\'b9\\'ab\\'bb}", "аб  Ё№«»"},
        {"{\\rtf1 a\\pard b\\tab c\\cell d\\row e}", "ab\tc\td\ne"},
        {"{\\rtf1 \\{x\\}\\\\ y\\~z\\-w\\_v}", "{x}\\ yzwv"},
        {"{\\rtf1 \\u1076?\\'+a\\'zz!}", "?\n!"},
        {"{\\rtf1{\\pict 89504e47}after}", "after"},
        {"a\\", "a"},
    };
    for (const auto& [rtf, text] : cases) EXPECT_EQ(rtf_text(rtf), text) << rtf;
}

}  // namespace
}  // namespace vrk::documents
