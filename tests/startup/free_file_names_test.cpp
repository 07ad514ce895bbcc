// Names of files received from elsewhere reduced to one harmless component,
// numbered before the extension while taken, and saved without ever writing
// through an existing file or link.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/shell/free_file_names.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

using test::read_file;

// The count is in repetitions, not bytes. A Cyrillic "я" takes two bytes in UTF-8, so repeat("я",
// 150) is 300 bytes long.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(FreeFileNames, RemoteNamesBecomeOneSafeComponent) {
    struct Case {
        std::string name;
        std::string safe;
    };
    // Order matters in these rows: the directory part goes first, then leading dots and spaces,
    // and a name with nothing left becomes "файл". Control characters vanish, both the one-byte
    // kind and U+0085, written as \xc2\x85, as do bytes that are not UTF-8. Long names are cut at
    // whole characters with the extension kept: 127 letters are 254 bytes, and so are 125 letters
    // plus ".pdf".
    const std::vector<Case> cases = {
        {"отчёт.pdf", "отчёт.pdf"},
        {"../x", "x"},
        {"../../.ssh/authorized_keys", "authorized_keys"},
        {"/etc/passwd", "passwd"},
        {"C:\\Windows\\win.ini", "win.ini"},
        {"..", "файл"},
        {"", "файл"},
        {"dir/", "файл"},
        {".bashrc", "bashrc"},
        {" . .hidden", "hidden"},
        {"a\nb\tc\x7f\xc2\x85.txt", "abc.txt"},
        {"bad\xff\xfe utf.txt", "bad utf.txt"},
        {repeat("я", 150), repeat("я", 127)},
        {repeat("я", 150) + ".pdf", repeat("я", 125) + ".pdf"},
    };
    for (const auto& c : cases) {
        const std::string safe = shell::safe_file_name(c.name);
        EXPECT_EQ(safe, c.safe) << c.name;
        EXPECT_LE(safe.size(), shell::kFileNameBytes);
    }
}

TEST(FreeFileNames, TakenNamesAreNumberedBeforeTheLastDot) {
    test::TempDir folder;
    for (const char* taken : {"report.pdf", "report (1).pdf", "archive.tar.gz", "README"})
        std::ofstream(folder / taken) << "x";
    // The link's target does not exist, so a check that follows links would find nothing there.
    // The name must still count as taken.
    std::filesystem::create_symlink("/nonexistent", folder / "link.txt");

    struct Case {
        std::string name;
        bool overwrite;
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {"report.pdf", false, "report (2).pdf"},
        {"archive.tar.gz", false, "archive.tar (1).gz"},
        {"README", false, "README (1)"},
        {"link.txt", false, "link (1).txt"},
        {"report.pdf", true, "report.pdf"},
        {"new.txt", false, "new.txt"},
        {"../report.pdf", false, "report (2).pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::unique_file_path(folder.path(), c.name, c.overwrite), folder / c.chosen) << c.name;

    // A number never pushes a long name past the limit.
    const std::string long_name = repeat("я", 150) + ".pdf";
    // The shortened name is already on disk, so a number has to be fitted in. " (1)" costs four
    // bytes, which is two more letters off the stem: 123 * 2 + 4 + 4 = 254 bytes again.
    std::ofstream(folder / shell::safe_file_name(long_name)) << "x";
    const auto numbered = shell::unique_file_path(folder.path(), long_name, false);
    EXPECT_EQ(numbered.filename().string(), repeat("я", 123) + " (1).pdf");
}

TEST(FreeFileNames, SavingCreatesANewFileAndNeverWritesThroughOne) {
    test::TempDir folder;
    test::TempDir elsewhere;
    std::ofstream(elsewhere / "target") << "не трогать";
    // Opening this name for writing in the ordinary way would follow the link and truncate the
    // target, so the link has to be treated as a taken name.
    std::filesystem::create_symlink(elsewhere / "target", folder / "письмо.eml");

    auto first = shell::write_new_file(folder.path(), "../письмо.eml", "первое");
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(*first, folder / "письмо (1).eml");
    auto second = shell::write_new_file(folder.path(), "письмо.eml", "второе");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, folder / "письмо (2).eml");

    EXPECT_EQ(read_file(*first), "первое");
    EXPECT_EQ(read_file(*second), "второе");
    EXPECT_EQ(read_file(elsewhere / "target"), "не трогать");

    // A missing folder is reported as an error and is not created on the way.
    auto nowhere = shell::write_new_file(folder / "нет папки", "a.txt", "x");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_NE(nowhere.error().text().find("не удалось создать"), std::string::npos);
}

}  // namespace
