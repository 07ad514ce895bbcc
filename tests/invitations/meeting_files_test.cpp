// The check of the files the meeting editor sends: count, names, sizes, MIME
// types, and data that is base64 or a staged upload.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/invitations/meeting_files.hpp"
#include "core/text/base64.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {
namespace {

using invitations::decode_event_files;

// size is the number of bytes after decoding, which is what the limits apply to; the base64 text
// itself is about a third longer.
std::string bytes_of(std::size_t size) {
    return text::base64_encode(std::vector<std::uint8_t>(size, 'x'));
}

// Each letter takes two bytes in UTF-8, so the accepted name of 180 letters is 360 bytes long and
// the limit must count characters.
std::string letters(std::size_t count) {
    std::string name;
    for (std::size_t i = 0; i < count; ++i) name += "ж";
    return name;
}

// The arguments come as name, data, mime, but the attachment is filled as name, mime, data.
mail::OutAttachment file(std::string name, std::string data, std::string mime = "text/plain") {
    return {std::move(name), std::move(mime), std::move(data)};
}

TEST(MeetingFiles, RefusalsNameTheFault) {
    const std::string big = bytes_of(10'485'760);
    // Eleven empty files report the count, so that is checked before names and sizes. Ten files of
    // 2,097,152 bytes make exactly 20,971,520 and pass; two of 10,485,760 plus one byte do not.
    // "\xC2\x85" is a control character, and its literal is split so that the b is not read as
    // another hex digit. "staged" without a colon is treated as base64 and fails to decode.
    const struct {
        std::vector<mail::OutAttachment> files;
        const char* error;  // empty: accepted
    } cases[] = {
        {std::vector<mail::OutAttachment>(11, file("", "")), "к одной встрече можно добавить не более 10 файлов"},
        {std::vector<mail::OutAttachment>(10, file("a", bytes_of(2'097'152))), ""},
        {{file("a", big)}, ""},
        {{file("a", bytes_of(10'485'761))}, "вложение «a» должно быть от 1 байта до 10 МБ"},
        {{file("  a  ", "")}, "вложение «a» должно быть от 1 байта до 10 МБ"},
        {{file("a", big), file("b", big), file("c", "eA==")}, "общий размер вложений встречи не должен превышать 20 МБ"},
        {{file(letters(180), "eA==")}, ""},
        {{file(letters(181), "eA==")}, "неверное имя файла во вложениях встречи"},
        {{file("a\tb", "eA==")}, "неверное имя файла во вложениях встречи"},
        {{file("a\\b", "eA==")}, "неверное имя файла во вложениях встречи"},
        {{file("a\xC2\x85" "b", "eA==")}, "неверное имя файла во вложениях встречи"},
        {{file("   ", "eA==")}, "неверное имя файла во вложениях встречи"},
        {{file("итоги: март.txt", "eA==")}, ""},
        {{file("a", "staged")}, "файл не прочитался: "},
        {{file("a", "staged:AAAAAAAAAAAAAAAAAAAA")}, "файл не дошёл — отправьте ещё раз"},
    };
    for (const auto& c : cases) {
        // No upload store is passed, so a well-formed staged id is answered like an upload that
        // never arrived.
        auto got = decode_event_files(c.files, nullptr);
        if (*c.error == 0) {
            EXPECT_TRUE(got.ok()) << got.error().text();
        } else {
            ASSERT_FALSE(got.ok()) << c.error;
            EXPECT_TRUE(got.error().text().starts_with(c.error)) << got.error().text();
        }
    }
}

// An odd MIME type is not a reason to refuse a file: spaces around it are trimmed, while an empty
// type or one with parameters becomes application/octet-stream.
TEST(MeetingFiles, NamesAreTrimmedAndUnusableTypesReplaced) {
    auto got = decode_event_files({file(" план.txt ", "eA==", " text/plain "), file("b", "eA==", "text/plain; a=b"),
                                   file("c", "eA==", "")},
                                  nullptr);
    ASSERT_TRUE(got.ok()) << got.error().text();
    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0], (calendar::NewEventFile{"план.txt", "text/plain", {'x'}}));
    EXPECT_EQ((*got)[1].mime, "application/octet-stream");
    EXPECT_EQ((*got)[2].mime, "application/octet-stream");
}

TEST(MeetingFiles, AStagedUploadIsTakenOnce) {
    TempDir temp;
    // The context is never run, so nothing the uploads may schedule on it fires during the test.
    // It and the directory are declared before uploads and therefore outlive it.
    boost::asio::io_context io;
    commands::StagedUploads uploads(io.get_executor(), temp.path() / "staged");
    const std::string id = "transfer-0000000001";
    ASSERT_TRUE(uploads.append_chunk(id, "eHk=").ok());
    auto got = decode_event_files({file("a", "staged:" + id)}, &uploads);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->at(0).bytes, (store::Blob{'x', 'y'}));
    // The first decoding used the upload up, so the same id now gets the answer for one that never
    // came.
    auto again = decode_event_files({file("a", "staged:" + id)}, &uploads);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text(), "файл не дошёл — отправьте ещё раз");
}

}  // namespace
}  // namespace vrk::test
