// The desktop run of the application: opens the main window with its menu,
// runs the set-up once the window exists (the toolkit starts its web process
// meanwhile), hands the main thread to the window's event loop and reports the
// end of the run. A machine without a display gets a clear message instead of
// a window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/command_table.hpp"
#include "app/shell/app_handle.hpp"

namespace vrk::window {

struct WindowRun {
    const commands::CommandTable* commands = nullptr;
    shell::Runtime* runtime = nullptr;
    shell::ManagedStates* managed = nullptr;
    // On the main thread, after the window exists and before its loop runs, so
    // no call of the page is served before it returns. Nothing, or why the
    // application cannot start.
    std::function<std::optional<std::string>(shell::AppHandle&)> setup;
    std::filesystem::path data_folder;  // the run's data folder; empty: the user's
    // The Logs folder, where a start that fails leaves its reason in
    // "crash.json" for the next start to offer a report on; none: not recorded.
    std::optional<std::filesystem::path> logs;
    bool automation = false;  // the window is driven by a WebDriver session (tests only)
};

// What "crash.json" says of a start that failed.
inline constexpr std::string_view kStartFailed = "не удалось запустить Ворна Кордант: ";
inline constexpr std::string_view kSetUpFailed = "Failed to setup app: error encountered during setup hook: ";

// The process's exit code: 0 after the window was closed, 1 when no window
// could be opened or the set-up failed (the reason is printed to the standard
// error stream and recorded in the Logs folder). Once the window was open, the
// runtime is stopped before it goes.
int run_window(const WindowRun& run);

}  // namespace vrk::window
