// The texts of one letter's attachments: every part with a text, in the
// letter's order, named as the letter names it; pictures and unreadable files
// give nothing, and bytes that are no message fail as the parser says.
#include "core/documents/attachment_texts.hpp"

#include <gtest/gtest.h>

#include "core/text/base64.hpp"
#include "tests/support/document_files.hpp"

namespace vrk::documents {
namespace {

// One part: its headers after Content-Type, and its bytes (sent as base64).
struct Part {
    std::string headers;
    std::string bytes;
};

std::string letter(const std::vector<Part>& parts) {
    std::string text =
        "From: a@example.org\r\nTo: b@example.org\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
        "text/plain\r\n\r\nСм.\r\n";
    for (const auto& part : parts)
        text += "--b\r\n" + part.headers + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                text::base64_encode(std::string_view(part.bytes)) + "\r\n";
    return text + "--b--\r\n";
}

TEST(LetterAttachmentTexts, EveryPartWithATextInTheLettersOrder) {
    const std::string raw = letter({
        {"Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"act.pdf\"",
         test::pdf_with_lines({"Act of work"})},
        {"Content-Type: image/png; name=\"logo.png\"\r\nContent-Disposition: attachment",
         "\x89PNG\r\n"},
        {"Content-Type: application/octet-stream; name=\"Договор.docx\"\r\nContent-Disposition: "
         "attachment",
         test::docx_with_paragraphs({"Стороны договорились"})},
        {"Content-Type: text/plain\r\nContent-Disposition: attachment", "без имени"},
        {"Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"scan.pdf\"",
         test::pdf_with_lines({})},
    });
    const auto texts = letter_attachment_texts(raw);
    ASSERT_TRUE(texts) << texts.error().text();
    EXPECT_EQ(*texts, (std::vector<FileText>{{"act.pdf", "Act of work"},
                                             {"Договор.docx", "Стороны договорились"},
                                             {"вложение", "без имени"}}));
}

TEST(LetterAttachmentTexts, NoAttachmentsIsNothingAndNoMessageIsAnError) {
    const auto none = letter_attachment_texts(letter({}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    const auto refused = letter_attachment_texts("");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "разбор письма: не MIME");
}

}  // namespace
}  // namespace vrk::documents
