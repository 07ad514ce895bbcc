/*
 * Carries one desktop run from opening the window to stopping the runtime and turns its outcome
 * into an exit code. A failure to open or to set up is printed, written to the crash report and
 * answered with 1. Otherwise the window's loop runs until it ends, and the two exit events follow
 * in order.
 */
#include "app/window/run_window.hpp"

#include <cstdio>

#include "app/shell/crash_report.hpp"
#include "app/shell/run_events.hpp"
#include "app/window/main_window.hpp"

namespace vrk::window {

int run_window(const WindowRun& run) {
    MainWindowParts parts{run.commands, run.runtime, run.managed};
    parts.data_folder = run.data_folder;
    parts.automation = run.automation;
    auto opened = MainWindow::open(std::move(parts));
    if (auto* why = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        shell::write_crash_report(std::string(kStartFailed) + *why, run.logs);
        return 1;
    }
    auto& main = *std::get<std::unique_ptr<MainWindow>>(opened);
    // An empty `setup` counts as success.
    if (auto failure = run.setup ? run.setup(main.app()) : std::nullopt) {
        std::fprintf(stderr, "%s%s\n", std::string(kStartFailed).c_str(), failure->c_str());
        shell::write_crash_report(std::string(kSetUpFailed) + *failure, run.logs);
        run.runtime->stop();
        return 1;
    }
    main.run();
    shell::handle_run_event(main.app(), shell::RunEvent::ExitRequested);
    shell::handle_run_event(main.app(), shell::RunEvent::Exit);
    // Background tasks deliver events to the window: none may still run when
    // it goes, as it does right after this.
    run.runtime->stop();
    return 0;
}

}  // namespace vrk::window
