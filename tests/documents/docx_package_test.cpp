// The docx written anew after an edit: the main part replaced, the comments
// part created or extended, the comments registered once in the relationships
// and content types, every other entry copied with its stored bytes.
#include "core/documents/docx_package.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include "core/documents/docx_edits.hpp"
#include "tests/support/document_files.hpp"

namespace vrk::documents {
namespace {

using test::docx_document_xml;

// Both strings end with a blank, so further attributes or the end of the tag can follow them
// directly.
constexpr std::string_view kRelationship = "<Relationship Id=\"rIdVornaComments\" ";
constexpr std::string_view kOverride = "<Override PartName=\"/word/comments.xml\" ";

// What the archive directory says about one entry. Equal method, compressed size and checksum show
// that an entry was carried over without being packed anew; the checksum alone covers the unpacked
// content and would not notice a change of method.
struct Stored {
    std::string name;
    int method = 0;
    std::uint64_t compressed = 0;
    std::uint32_t crc = 0;
    bool operator==(const Stored&) const = default;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// A package with a picture stored uncompressed, as word processors keep media.
std::string package(const Entries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive releases its hold on the source. This extra reference keeps the buffer
    // alive, so the finished bytes can still be read from it afterwards.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // The source points at the caller's string without copying it. That works because libzip
        // reads the content only on closing, and the entries outlive that call.
        const auto index =
            zip_file_add(archive, name.c_str(),
                         zip_source_buffer(archive, content.data(), content.size(), 0), 0);
        // Media is stored as is and the rest deflated at level 9, so the tests can tell whether an
        // edit keeps the method of each entry.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 name.starts_with("word/media/") ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 9);
    }
    // Only here is the archive written into the buffer; reading has to wait until after this call.
    zip_close(archive);
    zip_source_open(buffer);
    std::string bytes;
    char chunk[4096];
    // The count is signed because a read error is negative; the loop ends on that as well as on 0
    // at the end.
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(got));
    zip_source_close(buffer);
    // Gives back the reference taken above.
    zip_source_free(buffer);
    return bytes;
}

// Lists the entries in the order of the archive directory, so comparing two lists also compares
// their order.
std::vector<Stored> stored_entries(const std::string& bytes) {
    std::vector<Stored> out;
    zip_error_t error;
    zip_error_init(&error);
    // The bytes are used in place, so they must outlive the archive; it is dropped before this
    // function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    if (!archive) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The name belongs to the archive and is copied into the string here, before the archive
        // goes.
        out.push_back({stat.name, stat.comp_method, stat.comp_size, stat.crc});
    }
    // Discarding closes the archive without writing, which is enough for one that was only read.
    zip_discard(archive);
    return out;
}

// Replaces "b" in paragraph 1 and takes the explanation from the caller: a blank one leaves the
// package without a new comment, any other text adds one. On failure it returns an empty string.
std::string edited(const std::string& bytes, std::string why) {
    auto outcome = apply_docx_edits(bytes, {{{1, "b", "B", std::move(why), std::nullopt}}, {}, {}},
                                    "Автор", "2026-12-18T10:00:00Z");
    EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text());
    return outcome.ok() ? outcome->docx : std::string();
}

const std::string kDocument = docx_document_xml("<w:p><w:r><w:t>abc</w:t></w:r></w:p>");
// A long run of one letter deflates to a small fraction of its size, so packing the picture again
// would clearly change the compressed size.
const std::string kPicture(3000, 'P');

TEST(DocxPackage, WithoutCommentsOnlyTheMainPartChangesAndGoesLast) {
    // The main part comes first here, so its place at the end of the result is a visible move. The
    // package also has a comments part, which has to survive untouched.
    const std::string source =
        package({{"word/document.xml", kDocument},
                 {"[Content_Types].xml", "<Types></Types>"},
                 {"word/media/image1.png", kPicture},
                 {"word/comments.xml", "<w:comments><w:comment w:id=\"1\"/></w:comments>"}});
    // An explanation of blanks is trimmed to nothing and counts as none, so no comment is written.
    const std::string result = edited(source, "  ");
    auto before = stored_entries(source);
    auto after = stored_entries(result);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after.back().name, "word/document.xml");
    EXPECT_EQ(after.back().method, ZIP_CM_DEFLATE);
    // Takes the main part out of both lists, from the front of the old one and the back of the new
    // one, and leaves the three entries that must match.
    before.erase(before.begin());
    after.pop_back();
    EXPECT_EQ(after, before);  // same order, same method, same stored bytes
    // With the main part gone, index 1 is the picture. This checks the fixture itself: had it been
    // deflated, the comparison above would say nothing about stored entries.
    EXPECT_EQ(before[1].method, ZIP_CM_STORE);
}

TEST(DocxPackage, CommentsAreRegisteredOnce) {
    // The comments part is compared by its beginning only. The last field lists the entries
    // expected at the end of the archive, in order, because whatever is written anew goes behind
    // the copied entries.
    struct Case {
        std::string name;
        Entries entries;
        std::string comments_start;
        std::vector<std::string> new_entries;
    };
    // Stops inside the id attribute, so each case adds its own first id and the closing quote.
    const std::string opening =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:comments "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:comment "
        "w:id=\"";
    // A missing relationships part is created, but missing content types are not. In the third
    // case the relationship has another id and another target, so it is recognised by its type;
    // neither registry is then rewritten, and both stay out of the expected tail. A self-closing
    // root cannot take children, so it is replaced by a full opening, yet its ids still start at
    // 100 because the part existed.
    const std::vector<Case> cases = {
        {"bare package",
         {{"word/document.xml", kDocument}},
         opening + "0\"",
         {"word/_rels/document.xml.rels", "word/comments.xml", "word/document.xml"}},
        {"full package",
         {{"[Content_Types].xml", "<Types><Default Extension=\"xml\"/></Types>"},
          {"word/_rels/document.xml.rels",
           "<Relationships><Relationship Id=\"rId1\"/></Relationships>"},
          {"word/document.xml", kDocument}},
         opening + "0\"",
         {"[Content_Types].xml", "word/_rels/document.xml.rels", "word/comments.xml",
          "word/document.xml"}},
        {"comments already registered",
         {{"[Content_Types].xml", std::string("<Types>") + std::string(kOverride) + "/></Types>"},
          {"word/_rels/document.xml.rels",
           "<Relationships><Relationship Id=\"rId9\" Target=\"notes.xml\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\"/"
           "></Relationships>"},
          {"word/comments.xml", "<w:comments><w:comment w:id=\"4\"/></w:comments>"},
          {"word/document.xml", kDocument}},
         "<w:comments><w:comment w:id=\"4\"/><w:comment w:id=\"104\"",
         {"word/comments.xml", "word/document.xml"}},
        {"empty comments root",
         {{"word/comments.xml", "<w:comments/>"}, {"word/document.xml", kDocument}},
         opening + "100\"",
         {"word/_rels/document.xml.rels", "word/comments.xml", "word/document.xml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = package(c.entries);
        // Text is split at line feeds alone, so the carriage return stays at the end of the first
        // paragraph.
        const std::string result = edited(source, "one\r\ntwo");
        const std::string comments = test::zip_entry(result, "word/comments.xml");
        EXPECT_TRUE(comments.starts_with(c.comments_start)) << comments;
        EXPECT_NE(
            comments.find("<w:p><w:r><w:t xml:space=\"preserve\">one\r</w:t></w:r></w:p>"
                          "<w:p><w:r><w:t "
                          "xml:space=\"preserve\">two</w:t></w:r></w:p></w:comment></w:comments>"),
            std::string::npos)
            << comments;
        const auto entries = stored_entries(result);
        // The loop below starts at the difference of these sizes, which is unsigned and would wrap
        // around if the result had too few entries.
        ASSERT_GE(entries.size(), c.new_entries.size());
        std::vector<std::string> tail;
        for (std::size_t i = entries.size() - c.new_entries.size(); i < entries.size(); ++i)
            tail.push_back(entries[i].name);
        EXPECT_EQ(tail, c.new_entries);
        const std::string rels = test::zip_entry(result, "word/_rels/document.xml.rels");
        // The closing quote in the pattern leaves out types that merely begin with the same word.
        EXPECT_EQ(test::occurrences(rels, "relationships/comments\""), 1u) << rels;
        const std::string types = test::zip_entry(result, "[Content_Types].xml");
        // This is the text the helper returns for a missing entry, as in the bare package, where
        // there is nothing to register in.
        if (types != "(no entry)") {
            EXPECT_EQ(test::occurrences(types, "/word/comments.xml"), 1u) << types;
        }
        // A second edit of the result registers nothing again.
        const std::string again = edited(result, "ещё");
        // After the first edit the text reads "aBc", and the tolerant search still finds "b" in
        // it, so the second edit applies and adds a comment.
        EXPECT_EQ(test::occurrences(test::zip_entry(again, "word/_rels/document.xml.rels"),
                                    "relationships/comments\""),
                  1u);
        // In the case that began with comment 4, for example, the count goes from 2 to 3.
        EXPECT_EQ(test::occurrences(test::zip_entry(again, "word/comments.xml"), "<w:comment "),
                  test::occurrences(comments, "<w:comment ") + 1);
    }
    // Pins the whole text of a relationships part made from nothing.
    EXPECT_EQ(
        test::zip_entry(edited(package({{"word/document.xml", kDocument}}), "x"),
                        "word/_rels/document.xml.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
            std::string(kRelationship) +
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
            "Target=\"comments.xml\"/></Relationships>");
}

TEST(DocxPackage, CommentParagraphsAndEscaping) {
    // Calls the comment writer directly, without a package, so the text arrives untrimmed.
    DocxEditor editor;
    editor.author = "A&B \"C\" <d>";
    // The date is written just as given while the author is escaped, so a caller must pass a date
    // that needs no escaping.
    editor.date = "2026-12-18T10:00:00Z&";
    // There is one paragraph per line feed plus one: an empty text still gives an empty paragraph,
    // and a trailing line feed gives a second one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "<w:p><w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p>"},
        {"a<b\n",
         "<w:p><w:r><w:t xml:space=\"preserve\">a&lt;b</w:t></w:r></w:p>"
         "<w:p><w:r><w:t xml:space=\"preserve\"></w:t></w:r></w:p>"},
    };
    for (const auto& [text, paragraphs] : cases)
        EXPECT_EQ(comment_paragraphs_xml(editor, {7, text}),
                  "<w:comment w:id=\"7\" w:author=\"A&amp;B &quot;C&quot; &lt;d&gt;\" "
                  "w:date=\"2026-12-18T10:00:00Z&\" w:initials=\"ВК\">" +
                      paragraphs + "</w:comment>");
}

}  // namespace
}  // namespace vrk::documents
