#include "app/window/run_window.hpp"

#include <cstdio>

#include "app/shell/run_events.hpp"
#include "app/window/main_window.hpp"

namespace vrk::window {

int run_window(const WindowRun& run) {
    MainWindowParts parts{run.commands, run.runtime, run.managed};
    parts.data_folder = run.data_folder;
    auto opened = MainWindow::open(std::move(parts));
    if (auto* why = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return 1;
    }
    auto& main = *std::get<std::unique_ptr<MainWindow>>(opened);
    if (auto failure = run.setup ? run.setup(main.app()) : std::nullopt) {
        std::fprintf(stderr, "не удалось запустить Ворна Кордант: %s\n", failure->c_str());
        return 1;
    }
    main.run();
    shell::handle_run_event(main.app(), shell::RunEvent::ExitRequested);
    shell::handle_run_event(main.app(), shell::RunEvent::Exit);
    return 0;
}

}  // namespace vrk::window
