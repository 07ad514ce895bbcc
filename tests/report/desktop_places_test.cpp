// The desktop's side of a report: the Downloads folder as the XDG user folders
// name it, and showing a saved file, with the file manager and the opener
// replaced so that nothing opens on the test machine.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>

#include "app/shell/downloads_folder.hpp"
#include "platform/reveal_in_folder.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

// GLib reads the user folders once per process; this is the only test here
// that asks for them, and CTest runs it in a process of its own.
TEST(DownloadsFolder, TheXdgDownloadFolderCountsOnlyWhileItIsAFolder) {
    test::TempDir home;
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "Загрузки");
    std::filesystem::create_directory_symlink(home / "Загрузки", home / "link");
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/link\"\n";
    test::ScopedEnv env;
    env.set("HOME", home.path().string()).set("XDG_CONFIG_HOME", (home / "config").string());
    g_reload_user_special_dirs_cache();

    EXPECT_EQ(shell::downloads_dir(), home / "link");
    std::filesystem::remove(home / "Загрузки");
    EXPECT_EQ(shell::downloads_dir(), std::nullopt);
    std::ofstream(home / "Загрузки") << "not a folder";
    EXPECT_EQ(shell::downloads_dir(), std::nullopt);
}

struct FakeDesktop {
    std::optional<std::string> file_manager_error;
    std::vector<std::string> shown;
    std::vector<std::string> opened;

    platform::RevealWays ways() {
        return {
            [this](const std::string& uri) {
                shown.push_back(uri);
                return file_manager_error;
            },
            [this](const std::string& folder) -> std::optional<std::string> {
                opened.push_back(folder);
                return std::nullopt;
            },
        };
    }
};

TEST(RevealInFolder, TheFileManagerShowsTheFileElseItsFolderIsOpened) {
    test::TempDir temp;
    const auto file = temp / "Ворна Кордант — отчёт 2026-12-15 23-40.txt";
    std::ofstream(file) << "отчёт";
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    const std::string expected_uri = uri;
    g_free(uri);
    EXPECT_TRUE(expected_uri.starts_with("file:///")) << expected_uri;
    EXPECT_EQ(expected_uri.find(' '), std::string::npos);

    FakeDesktop with_manager;
    EXPECT_EQ(platform::reveal_in_folder(file, with_manager.ways()), std::nullopt);
    EXPECT_EQ(with_manager.shown, std::vector<std::string>{expected_uri});
    EXPECT_TRUE(with_manager.opened.empty());

    FakeDesktop without_manager{.file_manager_error = "The name is not activatable"};
    EXPECT_EQ(platform::reveal_in_folder(file, without_manager.ways()), std::nullopt);
    EXPECT_EQ(without_manager.opened, std::vector<std::string>{temp.path().string()});
}

}  // namespace
