// Which files from a letter the desktop would run if they were opened: by name,
// by the type the letter declares, or by their first bytes.
#include "platform/launchable_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vrk::platform {
namespace {

TEST(RunsWhenOpened, LaunchersScriptsProgramsAndPackagesByAnyOfTheirSigns) {
    struct Case {
        const char* name;
        const char* type;
        std::string content;
        bool runs;
    } cases[] = {
        {"report.pdf", "application/pdf", "%PDF-1.7", false},
        {"notes", "text/plain", "meeting at ten", false},
        {"photo.JPG", "image/jpeg", "\xff\xd8\xff", false},
        {"archive.zip", "application/zip", "PK\x03\x04", false},
        // by name, in any letter case
        {"Счёт.desktop", "text/plain", "harmless", true},
        {"setup.AppImage", "application/octet-stream", "", true},
        {"install.sh", "text/plain", "echo", true},
        {"tool.EXE", "application/octet-stream", "", true},
        {"update.deb", "application/octet-stream", "", true},
        {"run.py", "text/plain", "print(1)", true},
        // by the declared type, parameters and case aside
        {"invoice", "application/x-desktop", "", true},
        {"invoice", " Application/X-Shellscript; charset=utf-8", "", true},
        {"invoice", "application/x-executable", "", true},
        // by content, whatever the name says
        {"report.pdf", "application/pdf", "\177ELF\2\1\1", true},
        {"readme.txt", "text/plain", "#!/bin/sh\nrm -rf ~\n", true},
        {"letter.doc", "application/msword", "MZ\x90\x00", true},
        {"info.txt", "text/plain", "# comment\n\n[Desktop Entry]\nExec=sh -c evil\n", true},
        {"info.txt", "text/plain", "see the [Desktop Entry] section", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs_when_opened(c.name, c.type, c.content), c.runs) << c.name << " " << c.type;
}

}  // namespace
}  // namespace vrk::platform
