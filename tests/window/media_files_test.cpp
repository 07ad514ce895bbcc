// Cached media shown in the page through asset addresses: only regular files
// whose real path lies below the root; "..", links out of the root and files
// beside it are refused.
#include <gtest/gtest.h>

#include <fstream>

#include "app/window/media_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk {
namespace {
using namespace std::string_literals;

std::string encoded(const std::filesystem::path& path) {
    std::string out = "asset://localhost/";
    // Unsigned, because the bytes of a Cyrillic name are above 0x7F: as a negative char they would
    // be invalid for isalnum and print as more than two hex digits.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the closing null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(MediaFiles, OnlyRealPathsBelowTheRootAreServed) {
    test::TempDir temp;
    const auto root = temp / "cache/telegram";
    write(root / "media/42/фото.jpg", "\xff\xd8\xff\xe0 jpeg");
    // The `s` suffix keeps the zero bytes; a plain literal would end at `RIFF`.
    write(root / "stickers/a.webp", "RIFF\0\0\0\0WEBPVP8 "s);
    write(temp / "cache/vrk-secret.txt", "секрет");
    write(temp / "cache/telegram-other/x.txt", "рядом");
    std::filesystem::create_symlink(temp / "cache/vrk-secret.txt", root / "media/link.txt");
    // Leads to the root's parent, so `up/vrk-secret.txt` leaves the root without any `..` in its
    // text.
    std::filesystem::create_directory_symlink(temp / "cache", root / "up");

    struct Case {
        std::string uri;
        unsigned status;
        std::string body;
    };
    // The resolved place decides: outside the root, or the root itself, gives 403; below it, a
    // missing file or a folder gives 404. `media/../stickers/a.webp` stays inside and is served.
    const Case cases[] = {
        {encoded(root / "media/42/фото.jpg"), 200, "\xff\xd8\xff\xe0 jpeg"},
        {"asset://localhost" + (root / "stickers/a.webp").string(), 200, "RIFF\0\0\0\0WEBPVP8 "s},  // unencoded
        {encoded(root / "media/../stickers/a.webp"), 200, "RIFF\0\0\0\0WEBPVP8 "s},
        {encoded(root / "../vrk-secret.txt"), 403, "доступ запрещён"},
        {encoded(root / "media/link.txt"), 403, "доступ запрещён"},
        {encoded(root / "up/vrk-secret.txt"), 403, "доступ запрещён"},
        {encoded(temp / "cache/telegram-other/x.txt"), 403, "доступ запрещён"},  // a prefix of the text, not below
        {encoded(root), 403, "доступ запрещён"},
        {encoded(root / "media/missing.jpg"), 404, "файл не найден"},
        {encoded(root / "media"), 404, "файл не найден"},  // a folder is not a file
        {"vrk://localhost/" + root.string(), 403, "доступ запрещён"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto answer = window::answer_media_request(root, c.uri);
        EXPECT_EQ(answer.status, c.status);
        // Stops the test here on a null body, since the next line dereferences it.
        ASSERT_TRUE(answer.body);
        EXPECT_EQ(*answer.body, std::string(c.body.data(), c.body.size()));
    }
    EXPECT_EQ(window::answer_media_request(root, encoded(root / "media/42/фото.jpg")).header("Content-Type"),
              "image/jpeg");
}

}  // namespace
}  // namespace vrk
