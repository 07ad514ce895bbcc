// Which letters have their files read for a prompt, which files a question can
// only name, and the question's section of attachment texts within its limit.
#include <gtest/gtest.h>

#include "core/text/unicode.hpp"
#include "core/writer/attachment_blocks.hpp"
#include "core/writer/attachment_letters.hpp"
#include "tests/writer/writer_identity.hpp"

namespace vrk::writer {
namespace {

// Builds a letter from the shared test defaults with only the id and the files set. Each file is
// given as name, size and media type.
mail::MessageDetail with_files(std::int64_t id, std::vector<mail::AttachmentInfo> files) {
    auto letter = test::letter({.id = id});
    letter.attachments = std::move(files);
    return letter;
}

TEST(AttachmentLetters, TheLastSixWithAttachmentsNewestFirst) {
    std::vector<mail::MessageDetail> letters;
    for (int i = 1; i <= 8; ++i)
        letters.push_back(with_files(i, {{"f.pdf", 10, "application/pdf"}}));
    // The results are positions in the vector, not letter ids: ids 8 down to 3 sit at positions 7
    // down to 2. The input runs from oldest to newest.
    EXPECT_EQ(attachment_letters(letters), (std::vector<std::size_t>{7, 6, 5, 4, 3, 2}));

    const std::vector<mail::MessageDetail> gap = {
        with_files(1, {{"a.pdf", 1, ""}}), with_files(2, {}), with_files(3, {{"c.pdf", 1, ""}})};
    // A letter without files is passed over and takes none of the six places.
    EXPECT_EQ(attachment_letters(gap), (std::vector<std::size_t>{2, 0}));
    EXPECT_TRUE(attachment_letters({}).empty());
}

TEST(UnreadAttachmentNames, NamesWithoutTextLeavingOutReadCalendarAndSmallPictures) {
    std::vector<mail::MessageDetail> letters = {
        with_files(1, {{"seventh.pdf", 10,
                        ""}}),  // the seventh letter with files, counted from the newest
        with_files(2, {}),
    };
    // Five letters carry the same file name, which must be listed once. With letter 8 they fill
    // the six places, so letter 1 and its `seventh.pdf` drop out.
    for (int i = 3; i <= 7; ++i) letters.push_back(with_files(i, {{"same.zip", 10, ""}}));
    // Each file tests one rule. The first was read, and the second differs from it only in case,
    // so it still counts as unread. The empty name and the calendar file are left out, the latter
    // in spite of its capital extension. The picture of 50,000 is small enough to skip, the one of
    // 80,000 is not.
    letters.push_back(with_files(8, {{"Договор.docx", 10, ""},
                                     {"договор.docx", 10, ""},
                                     {"", 10, ""},
                                     {"invite.ICS", 10, ""},
                                     {"photo.JPG", 50'000, ""},
                                     {"plan.jpeg", 80'000, ""},
                                     {"scan.pdf", 10, ""}}));
    const std::vector<AttachmentText> read = {{8, "Договор.docx", "текст"}};
    // Names follow the letters from the newest, and within a letter the order of its files.
    EXPECT_EQ(unread_attachment_names(letters, read),
              (std::vector<std::string>{"договор.docx", "plan.jpeg", "scan.pdf", "same.zip"}));
    EXPECT_TRUE(unread_attachment_names({}, {}).empty());
}

TEST(QuestionAttachments, BlocksWithinTheLimitThenTheFilesWithoutText) {
    const std::string full(12'000, 'a');
    // The texts alone of the first four files make 12,000 + 2 + 12,000 + 11,900 = 35,902
    // characters, which would fit. Their four heading lines add 159 and bring it to 36,061, so
    // headings count towards the limit and `four.txt` is left out whole, not shortened. `five.txt`
    // shows that filling stops at the first block that does not fit.
    const std::vector<AttachmentText> read = {
        {1, "one.txt", full},
        {2, "two.txt", "ok"},
        {3, "three.txt", full},
        {3, "four.txt", std::string(11'900, 'b')},  // the whole would pass 36,000 characters
        {4, "five.txt", "short"},                   // fits, but comes after one that did not
    };
    const std::vector<std::string> unread = {"scan.pdf", "archive.zip"};
    const auto section = question_attachments(read, unread);
    // The last member is true for the texts of 12,000 characters and false for the short one.
    // Files that were left out do not appear here, so the list matches what the prompt contains.
    EXPECT_EQ(section.read,
              (std::vector<QuestionFile>{
                  {"one.txt", 12'000, true}, {"two.txt", 2, false}, {"three.txt", 12'000, true}}));
    const std::string expected =
        "Тексты вложений:\n\n--- Вложение к письму [1]: one.txt ---\n" + full +
        "\n\n--- Вложение к письму [2]: two.txt ---\nok\n\n"
        "--- Вложение к письму [3]: three.txt ---\n" +
        full +
        "\n\nВложения без текста (скан, картинка, архив — содержимое неизвестно): "
        "scan.pdf, archive.zip\n\n";
    EXPECT_EQ(section.prefix, expected);

    // With nothing read, the section still opens with its heading, so the names of the unread
    // files never stand alone.
    const auto names_only = question_attachments({}, unread);
    EXPECT_TRUE(names_only.read.empty());
    EXPECT_EQ(names_only.prefix,
              "Тексты вложений:\n\nВложения без текста (скан, картинка, архив — содержимое "
              "неизвестно): scan.pdf, archive.zip\n\n");
}

TEST(WithAttachmentTexts, WithoutALimitEveryBlockGoesIn) {
    const std::vector<AttachmentText> files = {{1, "a.txt", std::string(40'000, 'a')},
                                               {2, "b.txt", std::string(40'000, 'b')}};
    // `std::nullopt` lifts the limit: 80,000 characters go in, far more than a question's section
    // may hold. The blocks follow the given text directly, in the order of the files.
    const std::string text = with_attachment_texts("T", files, std::nullopt);
    EXPECT_EQ(text, "T" + attachment_block(files[0]) + attachment_block(files[1]));
}

}  // namespace
}  // namespace vrk::writer
