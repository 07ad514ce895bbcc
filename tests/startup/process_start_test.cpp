// The first steps of a start: the worker-pool size, the log file that is
// emptied only beyond its limit, and the run markers across a killed run and a
// clean one, each start made in a child process as the real one would be.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <spdlog/spdlog.h>

#include "app/shell/log_folder.hpp"
#include "app/shell/run_markers.hpp"
#include "app/startup/log_file.hpp"
#include "app/startup/process_start.hpp"
#include "app/startup/worker_pool.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

using test::read_file;

TEST(WorkerPool, HalfTheProcessorsFromSixOnElseTwo) {
    const std::vector<std::pair<unsigned, unsigned>> cases = {{0, 2}, {1, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {16, 8}};
    for (auto [processors, threads] : cases) EXPECT_EQ(startup::worker_pool_threads(processors), threads) << processors;
}

TEST(WorkerPool, APresetValueIsKeptUnlessItIsNotText) {
    test::ScopedEnv env;
    env.unset(startup::kWorkerPoolVariable);
    startup::size_worker_pool(16);
    EXPECT_STREQ(std::getenv(startup::kWorkerPoolVariable), "8");

    env.set(startup::kWorkerPoolVariable, "1");
    startup::size_worker_pool(16);
    EXPECT_STREQ(std::getenv(startup::kWorkerPoolVariable), "1");

    env.set(startup::kWorkerPoolVariable, "\xff\xfe");
    startup::size_worker_pool(6);
    EXPECT_STREQ(std::getenv(startup::kWorkerPoolVariable), "3");
}

TEST(LogFile, EmptiedOnlyWhenLargerThanTwentyMebibytes) {
    test::TempDir temp;
    const auto log = temp.path() / startup::kLogFileName;
    struct Case {
        std::uintmax_t size;
        std::uintmax_t after;
    };
    for (const Case c : {Case{20'971'520, 20'971'520}, Case{20'971'521, 0}, Case{10, 10}}) {
        std::ofstream(log, std::ios::trunc).close();
        std::filesystem::resize_file(log, c.size);
        ASSERT_EQ(startup::open_log_file(temp.path()), log);
        EXPECT_EQ(std::filesystem::file_size(log), c.after) << c.size;
    }

    std::filesystem::remove(log);
    ASSERT_EQ(startup::open_log_file(temp.path()), log);
    struct stat st {};
    ::stat(log.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(startup::open_log_file(temp.path() / "нет такой папки"), std::nullopt);
}

class ProcessStart : public ::testing::Test {
protected:
    ProcessStart() {
        env.set("XDG_STATE_HOME", (temp.path() / "state").string());
        logs = temp.path() / "state" / shell::kProductFolder / "Logs";
    }
    test::TempDir temp;
    test::ScopedEnv env;
    std::filesystem::path logs;
};

using ProcessStartDeathTest = ProcessStart;

TEST_F(ProcessStartDeathTest, AKilledRunIsReportedAndACleanOneIsNot) {
    // A run that is killed: it logged and left its marker.
    EXPECT_EXIT(
        {
            startup::prepare_process(1'700'000'000);
            spdlog::default_logger()->warn("первый запуск");
            spdlog::default_logger()->flush();
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(read_file(logs / "running.json"), R"({"started":1700000000,"version":"0.82.3"})");
    // One record a line: local time to the millisecond, level, module, message.
    const std::string first_log = read_file(logs / "vorna.log");
    EXPECT_TRUE(std::regex_match(first_log, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} warning vrk: первый запуск\n)")))
        << first_log;
    std::ofstream(logs / "unclean.json") << R"({"started":1,"version":"0.1.0"})";
    std::ofstream(logs / "crash.json") << R"({"at":5,"message":"m","thread":"vrk","version":"0.82.3"})";

    // The next start turns its marker into "unclean.json" over the older one,
    // leaves "crash.json" and continues the log; this run ends cleanly.
    EXPECT_EXIT(
        {
            startup::prepare_process(1'700'000'100);
            spdlog::default_logger()->warn("второй запуск");
            spdlog::default_logger()->flush();
            shell::remove_running_marker();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(logs / "unclean.json"), R"({"started":1700000000,"version":"0.82.3"})");
    EXPECT_TRUE(std::filesystem::exists(logs / "crash.json"));
    EXPECT_FALSE(std::filesystem::exists(logs / "running.json"));
    const std::string log = read_file(logs / "vorna.log");
    EXPECT_LT(log.find("первый запуск"), log.find("второй запуск"));

    // After a clean end no new "unclean.json" appears.
    shell::dismiss_crash_markers(logs);
    EXPECT_EXIT(
        {
            startup::prepare_process(1'700'000'200);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(logs / "unclean.json"));
    EXPECT_EQ(read_file(logs / "running.json"), R"({"started":1700000200,"version":"0.82.3"})");
}

TEST_F(ProcessStartDeathTest, WithoutALogsFolderTheStartGoesOnAndWritesNothing) {
    env.unset("XDG_STATE_HOME").unset("HOME");
    EXPECT_EXIT(
        {
            const auto prepared = startup::prepare_process(1);
            std::_Exit(prepared.logs || prepared.log_file ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "state"));
}

}  // namespace
