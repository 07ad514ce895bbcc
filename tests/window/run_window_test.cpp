// The desktop run's order under Xvfb: the set-up runs once the window exists
// and is shown (the toolkit starts its web process meanwhile), and a set-up
// that fails ends the run with its reason before the event loop serves a call,
// leaving that reason in "crash.json" for the next start.
#include <gtest/gtest.h>

#include "app/shell/run_markers.hpp"
#include "app/window/main_window.hpp"
#include "app/window/run_window.hpp"
#include "tests/commands/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/window/window_fixture.hpp"

namespace vrk {
namespace {

TEST(RunWindow, SetUpRunsOnceTheWindowIsShownAndItsFailureEndsTheRun) {
    const auto& failure = test::VirtualDisplay::start();
    ASSERT_FALSE(failure.has_value()) << *failure;
    shell::Runtime runtime(shell::RuntimeOptions{.workers = 2, .blocking_threads = 2});
    shell::ManagedStates managed;
    commands::CommandTable table;
    // The user's folders are the test's: the window keeps the view's storage there.
    test::ScopedEnv env;
    env.set("XDG_DATA_HOME", (test::WindowUnderTest::folders() / "xdg/data").string())
        .set("XDG_CACHE_HOME", (test::WindowUnderTest::folders() / "xdg/cache").string());
    test::TempDir logs;

    int set_ups = 0;
    bool window_shown = false;
    testing::internal::CaptureStderr();
    const int code = window::run_window({&table, &runtime, &managed, [&](shell::AppHandle& app) {
                                             ++set_ups;
                                             auto& main = dynamic_cast<window::MainWindow&>(app.shell());
                                             window_shown = gtk_widget_get_visible(
                                                 GTK_WIDGET(main.window().native_window()));
                                             return std::optional<std::string>("хранилище: файл повреждён");
                                         },
                                         {}, logs.path()});
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, 1);
    EXPECT_EQ(set_ups, 1);
    EXPECT_TRUE(window_shown);
    EXPECT_NE(said.find("не удалось запустить Ворна Кордант: хранилище: файл повреждён\n"), std::string::npos) << said;
    const auto recorded = shell::crash_pending(logs.path());
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->kind, "crash");
    EXPECT_EQ(recorded->message, "Failed to setup app: error encountered during setup hook: хранилище: файл повреждён");
    EXPECT_EQ(recorded->version, "0.82.3");
    EXPECT_GT(recorded->at, 0);
}

}  // namespace
}  // namespace vrk
