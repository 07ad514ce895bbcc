/*
 * Reads single parts out of a docx and writes the package back with a new main part. When the
 * editor holds comments, they are added to the comments part, and the relationships and content
 * types are extended where they do not yet mention one. These changes are gathered as a list of
 * names and contents, which the zip rewriter applies to the source bytes. A part that is absent is
 * told apart from one that cannot be read, because absence is normal for comments and an error for
 * the main part.
 */
#include "core/documents/docx_package.hpp"

#include <algorithm>

#include "core/documents/zip_archive.hpp"
#include "core/documents/zip_rewrite.hpp"
#include "core/text/unicode.hpp"
#include "core/text/xml_entities.hpp"

namespace vrk::documents {
namespace {

constexpr std::string_view kCommentsOpening =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
// Serves both as the end of a new part and as the mark before which comments go into an existing
// one.
constexpr std::string_view kCommentsClosing = "</w:comments>";
// Written with a separate end tag, because insert_before looks for that tag to place the
// relationship.
constexpr std::string_view kDefaultRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
// The target is relative to the folder of the main part, so it means word/comments.xml; the
// content type override below needs the full name from the package root.
constexpr std::string_view kCommentsRelationship =
    "<Relationship Id=\"rIdVornaComments\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
    "Target=\"comments.xml\"/>";
constexpr std::string_view kCommentsOverride =
    "<Override PartName=\"/word/comments.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";

// The text with the first `marker` preceded by `inserted`; unchanged without one.
std::string insert_before(std::string text, std::string_view marker, std::string_view inserted) {
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) text.insert(at, inserted);
    return text;
}

std::string comments_part(const DocxEditor& editor, const std::optional<std::string>& existing) {
    std::string comments;
    for (const DocxComment& comment : editor.comments)
        comments += comment_paragraphs_xml(editor, comment);
    // New comments go after the existing ones, just before the closing tag, so the old comments
    // and the root's namespace declarations stay as they were.
    if (existing && existing->find(kCommentsClosing) != std::string::npos)
        return insert_before(*existing, kCommentsClosing, comments);
    // A part without a closing tag (an empty root element) holds no comments
    // to keep, and new ones could not be put into it.
    return std::string(kCommentsOpening) + comments + std::string(kCommentsClosing);
}

}  // namespace

Result<std::optional<std::string>> read_docx_entry(std::string_view docx, std::string_view name) {
    auto archive = ZipArchive::open(docx);
    if (!archive) return CoreError::other(std::string(kNotDocx));
    bool opened = false;
    auto content = archive->read(name, &opened);
    // The flag separates the two ways of having no content: an entry that was not opened gives an
    // empty optional, while one that was opened but not read gives an error.
    if (!opened) return std::optional<std::string>();
    if (!content)
        return CoreError::other("не удалось прочитать " + std::string(name) + " из архива");
    std::string error;
    // Checked here so that later code can split the text into code points and write it back as
    // UTF-8.
    if (!text::is_valid_utf8(*content, &error))
        return CoreError::other(std::string(name) + ": " + error);
    return std::optional<std::string>(std::move(*content));
}

Result<std::string> read_docx_document(std::string_view docx) {
    VRK_TRY_ASSIGN(auto document, read_docx_entry(docx, "word/document.xml"));
    if (!document) return CoreError::other(std::string(kNoDocumentPart));
    return std::move(*document);
}

// Gives one w:p per line of the comment, as a line break inside w:t would not show as one: "a\nb"
// makes two paragraphs. An empty text still makes one, because the loop writes before it tests for
// the end.
std::string comment_paragraphs_xml(const DocxEditor& editor, const DocxComment& comment) {
    std::string paragraphs;
    std::string_view rest = comment.text;
    for (;;) {
        const std::size_t end = rest.find('\n');
        paragraphs += "<w:p><w:r><w:t xml:space=\"preserve\">" +
                      text::xml_escape(rest.substr(0, end)) + "</w:t></w:r></w:p>";
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return "<w:comment w:id=\"" + std::to_string(comment.id) + "\" w:author=\"" +
           text::xml_escape(editor.author) + "\" w:date=\"" + editor.date +
           "\" w:initials=\"ВК\">" + paragraphs + "</w:comment>";
}

// Without comments the main part is the sole replacement, and the relationships and content types
// are not even read.
Result<std::string> write_docx_package(std::string_view docx, std::string_view document,
                                       const DocxEditor& editor,
                                       std::optional<std::string> existing_comments) {
    ZipReplacements replacements{{"word/document.xml", std::string(document)}};
    if (!editor.comments.empty()) {
        replacements.emplace_back("word/comments.xml", comments_part(editor, existing_comments));

        VRK_TRY_ASSIGN(auto relationships, read_docx_entry(docx, "word/_rels/document.xml.rels"));
        std::string rels =
            relationships ? std::move(*relationships) : std::string(kDefaultRelationships);
        // A comments relationship of its own (any Id, any target) is the one
        // the document's existing comments already use.
        if (rels.find("relationships/comments\"") == std::string::npos)
            replacements.emplace_back(
                "word/_rels/document.xml.rels",
                insert_before(std::move(rels), "</Relationships>", kCommentsRelationship));

        VRK_TRY_ASSIGN(auto types, read_docx_entry(docx, "[Content_Types].xml"));
        // An override that is already there is kept, since a part name may have just one in the
        // content types.
        if (types && types->find("/word/comments.xml") == std::string::npos)
            replacements.emplace_back(
                "[Content_Types].xml",
                insert_before(std::move(*types), "</Types>", kCommentsOverride));
    }
    // Sorted by the bytes of the name: "[Content_Types].xml" comes first, then
    // "word/_rels/document.xml.rels", "word/comments.xml" and "word/document.xml".
    std::sort(replacements.begin(), replacements.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return rewrite_zip(docx, replacements);
}

}  // namespace vrk::documents
