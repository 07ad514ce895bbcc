// The restart that installs a downloaded release, with a small program built
// in two versions standing in for the application in an install folder of the
// test's own: the executable is replaced whole and the new one starts; an
// install killed between writing and renaming leaves the old one runnable.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/updater/executable_swap.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/release_signer.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The probe's next line of its own, past the log lines it writes to the same output.
std::string said(test::AppProcess& probe) {
    for (;;) {
        auto line = probe.read_line(10s);
        if (!line) return "—";
        if (!line->starts_with("[20")) return *line;
    }
}

class InstallFolder : public ::testing::Test {
protected:
    InstallFolder() {
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(VRK_PROBE_OLD, program_);
        std::filesystem::permissions(program_, std::filesystem::perms(0755));
        write_bytes(archive_, test::tar_gz("vorna-mail", read_bytes(VRK_PROBE_NEW)));
    }

    test::AppProcess start(std::vector<std::string> args) {
        return test::AppProcess(program_.string(), {.args = std::move(args),
                                                    .env = {{"HOME", temp_.path().string()},
                                                            {"XDG_STATE_HOME", (temp_ / "state").string()},
                                                            {"LOCALAPPDATA", (temp_ / "local").string()}},
                                                    .errors_file = temp_ / "errors.txt"});
    }

    // What the program in the folder says it is when started on its own.
    std::string version_in_place() {
        auto probe = start({});
        return said(probe);
    }

    test::TempDir temp_;
    std::filesystem::path folder_ = temp_ / "install";
    std::filesystem::path program_ = folder_ / "vorna-mail";
    std::filesystem::path archive_ = temp_ / "release.tar.gz";
};

TEST_F(InstallFolder, TheRestartReplacesTheExecutableAndStartsTheNewOne) {
    const auto mode_before = std::filesystem::status(program_).permissions();
    auto probe = start({"--restart", archive_.string()});
    EXPECT_EQ(said(probe), "1.0.0");
    EXPECT_EQ(said(probe), "exit clean-up");
    // The same process, now running the new program.
    EXPECT_EQ(said(probe), "2.0.0") << probe.errors();
    EXPECT_EQ(probe.wait(10s), 0);

    EXPECT_EQ(read_bytes(program_), read_bytes(VRK_PROBE_NEW));
    EXPECT_EQ(std::filesystem::status(program_).permissions(), mode_before);
    EXPECT_FALSE(std::filesystem::exists(updater::staged_path(program_)));
    EXPECT_EQ(version_in_place(), "2.0.0");
}

TEST_F(InstallFolder, AnInstallKilledBeforeTheRenameLeavesTheOldProgramRunnable) {
    auto probe = start({"--stage", archive_.string()});
    EXPECT_EQ(said(probe), "1.0.0");
    ASSERT_EQ(said(probe), "staged") << probe.errors();
    probe.send_signal(SIGKILL);
    EXPECT_EQ(probe.wait(10s), 128 + SIGKILL);

    EXPECT_EQ(read_bytes(program_), read_bytes(VRK_PROBE_OLD));
    EXPECT_EQ(version_in_place(), "1.0.0");

    // The next install writes over what the killed one left.
    auto again = start({"--restart", archive_.string()});
    EXPECT_EQ(said(again), "1.0.0");
    EXPECT_EQ(said(again), "exit clean-up");
    EXPECT_EQ(said(again), "2.0.0") << again.errors();
    EXPECT_EQ(version_in_place(), "2.0.0");
}

TEST_F(InstallFolder, AFolderThatCannotBeWrittenKeepsTheOldProgramAndSaysSo) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
    std::filesystem::permissions(folder_, std::filesystem::perms(0555));
    const auto failure = updater::install_release(read_bytes(archive_), program_);
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("Permission denied"), std::string::npos) << *failure;
    EXPECT_EQ(version_in_place(), "1.0.0");
}

TEST_F(InstallFolder, AnArchiveWithoutTheProgramChangesNothing) {
    const auto failure =
        updater::install_release(test::tar_gz("README", test::bytes_of("нет программы")), program_);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "ввод-вывод: архив: в нём нет файла vorna-mail");
    EXPECT_EQ(version_in_place(), "1.0.0");
}

}  // namespace
