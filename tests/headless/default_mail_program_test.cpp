// "Make default" for mailto links, through the built executable in a home of
// the test's own: before, the status names the program that opens the links
// now; after, the desktop's own tool (xdg-mime) names our .desktop file, which
// starts this executable with the link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/json/strict_parse.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk {
namespace {

constexpr auto kLimit = std::chrono::seconds(60);

TEST(DefaultMailProgram, MakeDefaultIsWhatTheDesktopReadsBack) {
    test::TempDir temp;
    const auto home = temp.path() / "home";
    const auto data = home / "share";
    const auto config = home / "config";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    // Another mail program holds the links at first.
    std::ofstream(data / "applications" / "other-mail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Другая почта\nExec=/bin/true %u\nMimeType=x-scheme-handler/mailto;\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/mailto=other-mail.desktop\n";
    const std::map<std::string, std::optional<std::string>> env = {
        {"HOME", home.string()},
        {"XDG_DATA_HOME", data.string()},
        {"XDG_CONFIG_HOME", config.string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"XDG_DATA_DIRS", (temp.path() / "no-system-data").string()},
        {"XDG_CONFIG_DIRS", (temp.path() / "no-system-config").string()},
        // The desktop's own defaults would be asked before the user's file.
        {"XDG_CURRENT_DESKTOP", std::nullopt},
        {"DESKTOP_SESSION", std::nullopt},
        {"KDE_FULL_SESSION", std::nullopt},
        {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
        {"VRK_LOG", std::nullopt},
    };

    test::AppProcess app(VRK_EXECUTABLE, {{"--headless", "--data-dir", (temp.path() / "data").string()}, env,
                                          temp.path() / "stderr.txt"});
    auto answer = [&](int id) -> json::Value {
        while (auto line = app.read_line(kLimit)) {
            auto value = json::parse_strict(*line);
            if (value && value->contains("id") && (*value)["id"] == id) return *value;
        }
        ADD_FAILURE() << "no answer " << id << ": " << app.errors();
        return {};
    };
    app.write_input(R"({"id":1,"cmd":"mail_default_status","args":{}})" "\n");
    EXPECT_EQ(answer(1)["value"], json::parse_strict(R"({"supported":true,"isDefault":false,"current":"Другая почта"})").value());

    app.write_input(R"({"id":2,"cmd":"mail_set_default","args":{}})" "\n");
    EXPECT_EQ(answer(2)["value"], json::parse_strict(R"({"supported":true,"isDefault":true,"current":"Ворна Кордант"})").value());
    app.close_input();
    EXPECT_EQ(app.wait(kLimit), 0) << app.errors();

    test::AppProcess query("/usr/bin/xdg-mime", {{"query", "default", "x-scheme-handler/mailto"}, env,
                                                  temp.path() / "xdg-mime.txt"});
    EXPECT_EQ(query.read_line(kLimit), "vorna-mail.desktop") << query.errors();
    EXPECT_EQ(query.wait(kLimit), 0);

    // The desktop starts this executable with the link as its one argument.
    const std::string entry = test::read_file(data / "applications" / "vorna-mail.desktop");
    EXPECT_NE(entry.find("Exec=" + std::filesystem::canonical(VRK_EXECUTABLE).string() + " %u\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/mailto;\n"), std::string::npos) << entry;
}

}  // namespace
}  // namespace vrk
