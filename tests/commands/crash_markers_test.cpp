// The markers of the Logs folder through a run's life: written at start, left
// behind by a killed run and turned into "unclean.json" by the next start,
// removed at a clean exit, "crash.json" from a fault or a fatal signal, read
// back for the front end and dismissed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/shell/crash_hooks.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/run_events.hpp"
#include "app/shell/run_markers.hpp"
#include "core/text/unicode.hpp"
#include "tests/commands/fake_shell.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace vrk;

namespace {

using test::read_file;

// The struct starts zeroed, so a path that cannot be read normally gives mode 0 and fails the
// comparison with 0600 or 0700 instead of passing by chance.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // st_mode also holds the file type. The mask keeps the permission bits alone, so a regular
    // file's 0100600 becomes 0600.
    return st.st_mode & 0777;
}

// Fixture that points the state folder at a fresh temporary directory, so each test starts without
// markers and leaves the user's own Logs folder alone. Tests that write into the folder create it
// first.
class CrashMarkers : public ::testing::Test {
protected:
    CrashMarkers() {
        // Must come before log_dir(), which works out its path from the environment.
        env.set("XDG_STATE_HOME", (temp.path() / "state").string());
        logs = *shell::log_dir();
    }
    // The unnamed stream is closed at the end of the statement, so the content is in the file when
    // the call returns. The folder has to exist already, because ofstream does not create it.
    void write(const std::string& name, const std::string& content) { std::ofstream(logs / name) << content; }

    test::TempDir temp;
    test::ScopedEnv env;
    std::filesystem::path logs;
};

TEST_F(CrashMarkers, ARunLeavesItsMarkerUntilItEndsCleanly) {
    EXPECT_EQ(logs, temp.path() / "state" / "Ворна Кордант" / "Logs");
    ASSERT_EQ(shell::create_log_dir(logs), std::nullopt);
    EXPECT_EQ(mode_of(temp.path() / "state" / "Ворна Кордант"), 0700u);
    EXPECT_EQ(mode_of(logs), 0700u);

    // On a first start there is no earlier marker to convert. The run's own running.json is not a
    // crash report, which is why nothing is pending below.
    shell::begin_run_markers(logs, 1'700'000'000);
    EXPECT_EQ(read_file(logs / "running.json"), R"({"started":1700000000,"version":"0.82.3"})");
    EXPECT_EQ(mode_of(logs / "running.json"), 0600u);
    EXPECT_EQ(shell::crash_pending(), std::nullopt);

    // The run is killed: its marker stays, and the next start reports it.
    shell::begin_run_markers(logs, 1'700'000'100);
    // The report carries the start time of the killed run, 1700000000, and not that of the run
    // that found it, 1700000100.
    EXPECT_EQ(read_file(logs / "unclean.json"), R"({"started":1700000000,"version":"0.82.3"})");
    // The fields are kind, version, time, thread and message. An unclean marker knows no thread or
    // message, so those stay empty.
    EXPECT_EQ(shell::crash_pending(), (shell::CrashInfo{"unclean", "0.82.3", 1'700'000'000, "", ""}));

    // This run ends cleanly: the exit removes its marker, and nothing new is reported.
    test::TestApp app{commands::CommandTable{}};
    shell::handle_run_event(app.app(), shell::RunEvent::ExitRequested);
    shell::handle_run_event(app.app(), shell::RunEvent::Exit);
    EXPECT_FALSE(std::filesystem::exists(logs / "running.json"));
    // The report about the killed run is cleared here, so the last check can only find something
    // if the clean exit itself left a marker behind.
    shell::dismiss_crash_markers();
    EXPECT_EQ(shell::crash_pending(), std::nullopt);
}

TEST_F(CrashMarkers, TheExitRequestWaitsForTheChatSignOff) {
    test::TestApp app{commands::CommandTable{}};
    int announced = 0;
    app.managed().manage(std::make_shared<shell::ChatSignOff>(shell::ChatSignOff{
        [&]() -> boost::asio::awaitable<void> {
            // The counter tells whether the coroutine body really ran, not just whether it was
            // created: an awaitable does nothing until it is awaited or spawned.
            ++announced;
            co_return;
        }}));
    shell::handle_run_event(app.app(), shell::RunEvent::ExitRequested);
    // Checked directly after the handler returns, so the handler has to run the sign-off to its
    // end before returning. Starting it in the background would not be enough.
    EXPECT_EQ(announced, 1);
    shell::handle_run_event(app.app(), shell::RunEvent::Ready);
    shell::handle_run_event(app.app(), shell::RunEvent::WindowEvent);
    EXPECT_EQ(announced, 1);
}

TEST_F(CrashMarkers, WithoutALogFolderNothingIsWrittenAndNothingFails) {
    // Both variables have to go: with neither of them set, log_dir() has no place to offer and
    // answers nullopt.
    env.unset("XDG_STATE_HOME").unset("HOME");
    EXPECT_EQ(shell::log_dir(), std::nullopt);
    test::TestApp app{commands::CommandTable{}};
    shell::handle_run_event(app.app(), shell::RunEvent::Exit);
    shell::write_crash_report("сбой без папки");
    shell::dismiss_crash_markers();
    EXPECT_EQ(shell::crash_pending(), std::nullopt);
}

TEST_F(CrashMarkers, PendingCrashIsReadLeniently) {
    std::filesystem::create_directories(logs);
    // One state of the folder and the report expected from it. A nullopt file is not written at
    // all, which differs from a file with unusable content.
    struct Case {
        std::optional<std::string> crash;
        std::optional<std::string> unclean;
        std::optional<shell::CrashInfo> pending;
    };
    // Valid JSON in crash.json counts as a crash even when it is not an object, while text that
    // does not parse falls through to unclean.json. Fields of the wrong type become empty or 0:
    // version 7 gives "", 1.5 gives 0, and 18446744073709551615 is too large for a signed 64-bit
    // time and gives 0 as well. When both files are usable, crash.json wins.
    const std::vector<Case> cases = {
        {R"([1,2])", std::nullopt, shell::CrashInfo{"crash", "", 0, "", ""}},
        {"не JSON", R"({"started":5,"version":"0.82.2"})", shell::CrashInfo{"unclean", "0.82.2", 5, "", ""}},
        {R"({"at":-3,"version":7,"thread":"t","message":"m"})", std::nullopt, shell::CrashInfo{"crash", "", -3, "t", "m"}},
        {R"({"at":18446744073709551615})", std::nullopt, shell::CrashInfo{"crash", "", 0, "", ""}},
        {R"({"at":1.5})", R"({"started":5})", shell::CrashInfo{"crash", "", 0, "", ""}},
        {std::nullopt, "{}", shell::CrashInfo{"unclean", "", 0, "", ""}},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Removes the files of the previous case, which would otherwise decide this one.
        shell::dismiss_crash_markers(logs);
        if (c.crash) write("crash.json", *c.crash);
        if (c.unclean) write("unclean.json", *c.unclean);
        EXPECT_EQ(shell::crash_pending(logs), c.pending) << c.crash.value_or("-") << " " << c.unclean.value_or("-");
    }
}

TEST_F(CrashMarkers, TheReportNamesTheThreadAndKeepsTheLatestFault) {
    std::filesystem::create_directories(logs);
    // Reads the file afresh on each call, since every report below replaces the one before it.
    auto thread_of_report = [&] { return json::Value::parse(read_file(logs / "crash.json"))["thread"].get<std::string>(); };

    {
        test::LogCapture log("vrk_lib");
        shell::write_crash_report("первый\nsecret: 0123456789");
        // The report is a single log record although its text spans several lines, and the value
        // after "secret:" is already masked in it.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.lines()[0].starts_with("error сбой 0.82.3 в потоке «main»: первый\nsecret: •••\n  "))
            << log.lines()[0];
    }
    EXPECT_EQ(thread_of_report(), "main");
    // A plain std::thread has been given no name, so the report uses the placeholder for unnamed
    // threads. Joining at once ensures the file is written before it is read.
    std::thread([] { shell::write_crash_report("второй"); }).join();
    EXPECT_EQ(thread_of_report(), "без имени");
    // This thread is created with a name, and the report has to carry that name instead of the
    // placeholder.
    platform::NamedThread named("vrk", 1 << 20, [] { shell::write_crash_report("третий"); });
    named.join();
    EXPECT_EQ(thread_of_report(), "vrk");

    const auto marker = json::Value::parse(read_file(logs / "crash.json"));
    EXPECT_EQ(marker["message"], "третий");
    EXPECT_EQ(mode_of(logs / "crash.json"), 0600u);
    // No run marker was started in this test, so crash.json must be the folder's only entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(CrashMarkers, ALongCyrillicDescriptionIsCutByCharacters) {
    std::string description;
    // Each "я" takes two bytes in UTF-8, so the text is 5000 characters and 10000 bytes. The limit
    // of 4000 counts characters and leaves 8000 bytes; a limit counted in bytes would keep only
    // half of that.
    for (int i = 0; i < 5000; ++i) description += "я";
    const auto report = shell::make_crash_report(description);
    EXPECT_EQ(text::char_count(report.message), 4000u);
    EXPECT_EQ(report.message.size(), 8000u);
    // Compared as text to fix the order of the keys and the escaping of the quote inside the
    // message.
    EXPECT_EQ(shell::crash_report_json({.at = 7, .message = "m\"", .thread = "main", .version = "0.82.3"}),
              R"({"at":7,"message":"m\"","thread":"main","version":"0.82.3"})");
}

using CrashHooksDeathTest = CrashMarkers;

// EXPECT_EXIT runs its block in a child process, so the hooks and the signal do not touch the test
// process, which afterwards reads the marker the child left in the shared folder. The child must
// still die of SIGSEGV: the hook records the fault and does not swallow it.
TEST_F(CrashHooksDeathTest, AFatalSignalLeavesACrashMarker) {
    std::filesystem::create_directories(logs);
    EXPECT_EXIT(
        {
            shell::install_crash_hooks(shell::log_dir(), std::nullopt);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "сбой 0.82.3 в потоке «main»: аварийный сигнал SIGSEGV");
    const auto marker = json::Value::parse(read_file(logs / "crash.json"));
    EXPECT_EQ(marker["message"], "аварийный сигнал SIGSEGV");
    EXPECT_EQ(marker["thread"], "main");
    EXPECT_EQ(marker["version"], "0.82.3");
    EXPECT_EQ(mode_of(logs / "crash.json"), 0600u);
}

// An exception that leaves a std::thread's function calls std::terminate, so the hook has to
// recover the type and text of the exception by itself.
TEST_F(CrashHooksDeathTest, AnUncaughtExceptionLeavesItsDescription) {
    std::filesystem::create_directories(logs);
    EXPECT_DEATH(
        {
            shell::install_crash_hooks(shell::log_dir(), std::nullopt);
            std::thread([] { throw std::runtime_error("password=hunter22 утёк бы"); }).join();
        },
        "");
    const auto marker = json::Value::parse(read_file(logs / "crash.json"));
    // The first line names how the run ended, the second the exception. Masking removes everything
    // after "password=", including the words behind the value.
    EXPECT_EQ(marker["message"], "std::terminate\nstd::runtime_error: password=•••");
    // The report belongs to the thread that threw, which has no name, and not to the main thread
    // waiting in join().
    EXPECT_EQ(marker["thread"], "без имени");
}

}  // namespace
