// Ворна Кордант: the desktop executable. It opens the store of the data folder
// and the main window over it; with --headless it serves the same command
// boundary over standard input and output instead, one JSON request and one
// answer a line.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/shell/application_store.hpp"
#include "app/shell/crash_hooks.hpp"
#include "app/shell/headless_shell.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/managed_states.hpp"
#include "app/shell/runtime.hpp"
#include "app/startup/app_setup.hpp"
#include "app/startup/process_start.hpp"
#include "app/window/run_window.hpp"
#include "platform/data_folder.hpp"

namespace {

constexpr const char* kUsage =
    "Запуск: vorna [--headless] [--data-dir <папка>]\n"
    "  без параметров      главное окно над хранилищем папки данных пользователя\n"
    "  --headless          команды построчно: запрос JSON на входе, ответ JSON на выходе\n"
    "  --data-dir <папка>  папка с хранилищем vrk.sqlite вместо папки пользователя\n";

struct StartOptions {
    bool headless = false;
    std::optional<std::filesystem::path> data_folder;
};

// The options, or the text of what is wrong with them.
std::variant<StartOptions, std::string> read_options(int argc, char** argv) {
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--data-dir") {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return std::string("не указана папка после --data-dir");
            options.data_folder = argv[++i];
        } else {
            return "неизвестный параметр: " + std::string(arg);
        }
    }
    return options;
}

std::variant<std::filesystem::path, std::string> data_folder_of(const StartOptions& options) {
    if (options.data_folder) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(*options.data_folder, error);
        if (error) return "папка " + options.data_folder->string() + ": " + error.message();
        return absolute;
    }
    return vrk::platform::app_data_folder();
}

int run_headless(const std::filesystem::path& data_folder) {
    // A crash of the back end is recorded as in the windowed application, so a
    // session driven by a test or by hand leaves the same marker.
    const auto logs = vrk::shell::log_dir();
    if (logs) vrk::shell::create_log_dir(*logs);
    vrk::shell::install_crash_hooks(logs, std::nullopt);

    std::ios::sync_with_stdio(false);
    return vrk::shell::run_headless_shell({.data_folder = data_folder}, std::cin, std::cout);
}

int run_desktop(const std::filesystem::path& data_folder) {
    vrk::startup::prepare_process();
    vrk::shell::Runtime runtime;
    vrk::shell::ManagedStates managed;
    // The store and the rebuildable caches are opened before the window, so a
    // store that cannot be opened is reported instead of an empty window.
    auto files = vrk::startup::setup_app_state(managed, data_folder);
    if (!files) {
        std::fprintf(stderr, "не удалось запустить Ворна Кордант: %s\n", files.error().text().c_str());
        return 1;
    }
    const auto commands = vrk::commands::application_commands();
    return vrk::window::run_window({&commands, &runtime, &managed, [](vrk::shell::AppHandle&) {}});
}

}  // namespace

int main(int argc, char** argv) {
    auto read = read_options(argc, argv);
    if (auto* wrong = std::get_if<std::string>(&read)) {
        std::fprintf(stderr, "%s\n%s", wrong->c_str(), kUsage);
        return 2;
    }
    const auto& options = std::get<StartOptions>(read);
    auto folder = data_folder_of(options);
    if (auto* error = std::get_if<std::string>(&folder)) {
        std::fprintf(stderr, "не удалось запустить Ворна Кордант: ввод-вывод: %s\n", error->c_str());
        return 1;
    }
    const auto& data_folder = std::get<std::filesystem::path>(folder);
    return options.headless ? run_headless(data_folder) : run_desktop(data_folder);
}
