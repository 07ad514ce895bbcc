// The built executable with its window under Xvfb, ended as a desktop session
// ends it: a logout or shutdown (SIGTERM) and Ctrl+C (SIGINT) quit the window's
// loop through the application's own end, so the run marker is removed and
// the next start reports no unclean end. The signal comes while the start's
// background tasks still run, so their end with the window is tried too.
#include <gtest/gtest.h>

#include <signal.h>

#include "app/shell/log_folder.hpp"
#include "app/shell/run_markers.hpp"
#include "tests/support/app_process.hpp"
#include "tests/support/private_bus.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/window/virtual_display.hpp"

namespace vrk {
namespace {

constexpr auto kLimit = std::chrono::seconds(60);

TEST(WindowExecutable, TerminationSignalsEndTheRunCleanly) {
    const auto& failure = test::VirtualDisplay::start();
    ASSERT_FALSE(failure.has_value()) << *failure;
    test::PrivateBus bus;  // no Secret Service and no desktop services
    test::TempDir temp;
    const auto home = temp.path() / "home";
    const auto logs = home / "state" / shell::kProductFolder / "Logs";
    const test::AppProcess::Options options{
        {"--data-dir", (temp.path() / "data").string()},
        {{"HOME", home.string()},
         {"XDG_STATE_HOME", (home / "state").string()},
         {"XDG_DATA_HOME", (home / "share").string()},
         {"XDG_CACHE_HOME", (home / "cache").string()},
         {"XDG_CONFIG_HOME", (home / "config").string()},
         {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
         {"VRK_LOG", std::nullopt}},
        temp.path() / "stderr.txt"};

    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        test::AppProcess app(VRK_EXECUTABLE, options);
        // The marker is written once the signals are taken over.
        ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(logs / "running.json"); }, kLimit))
            << app.errors();
        // A start after a clean end finds nothing to report.
        EXPECT_FALSE(std::filesystem::exists(logs / "unclean.json"));

        app.send_signal(number);
        EXPECT_EQ(app.wait(kLimit), 0) << app.errors() << test::read_file(logs / "vorna.log");
        EXPECT_FALSE(std::filesystem::exists(logs / "running.json"));
        EXPECT_EQ(shell::crash_pending(logs), std::nullopt);
    }
}

}  // namespace
}  // namespace vrk
