// Ворна Кордант: the desktop executable. It opens the store of the data folder
// and the main window over it; with --headless it serves the same command
// boundary over standard input and output instead, one JSON request and one
// answer a line.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "app/commands/command_list.hpp"
#include "app/shell/application_store.hpp"
#include "app/shell/crash_hooks.hpp"
#include "app/shell/crash_report.hpp"
#include "app/shell/headless_shell.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/mailto_link.hpp"
#include "app/shell/managed_states.hpp"
#include "app/shell/runtime.hpp"
#include "app/startup/app_setup.hpp"
#include "app/startup/background_tasks.hpp"
#include "app/startup/configuration_thread.hpp"
#include "app/startup/process_start.hpp"
#include "app/startup/reminder_loop.hpp"
#include "app/startup/worker_pool.hpp"
#include "app/window/asset_table.hpp"
#include "app/window/run_window.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/net/trust_roots.hpp"
#include "core/store/sqlite_library.hpp"
#include "platform/data_folder.hpp"
#include "platform/terminable_input.hpp"
#include "platform/window/desktop_window.hpp"

namespace {

constexpr const char* kUsage =
    "Запуск: vorna [--headless | --webdriver] [--test-trust <файл>] [--test-route <правило>]… [--test-send-tick <секунды>] [--data-dir <папка>] [mailto:…] | --help\n"
    "  без параметров        главное окно над хранилищем папки данных пользователя\n"
    "  mailto:…              окно с новым письмом по ссылке (так программу запускает рабочий стол)\n"
    "  --headless            команды построчно: запрос JSON на входе, ответ JSON на выходе\n"
    "  --webdriver           (для проверок) окно под управлением WebKitWebDriver, запустившего программу\n"
    "  --test-trust <файл>   (для проверок, с --headless или --webdriver) доверять и сертификатам PEM из файла\n"
    "  --test-route <узел:порт=адрес:порт>  (для проверок, с --headless или --webdriver) соединения с узлом вести\n"
    "                        на адрес этого компьютера; проверка сертификата остаётся по имени узла\n"
    "  --test-send-tick <секунды>  (для проверок, с --headless или --webdriver) как часто отправлять\n"
    "                        запланированные письма вместо 30 секунд\n"
    "  --data-dir <папка>    папка с хранилищем vrk.sqlite вместо папки пользователя\n"
    "  --help                эта справка\n";

struct StartOptions {
    bool help = false;
    bool headless = false;
    bool webdriver = false;
    // A link the desktop opens with this program: a new letter with its fields.
    std::optional<vrk::shell::MailtoLink> mail_link;
    std::optional<std::filesystem::path> data_folder;
    // Test servers present certificates of a test authority; only a session
    // driven by a test (headless, or a window under a WebDriver) may be told
    // to trust one.
    std::optional<std::filesystem::path> test_trust;
    // Test wiring of the same kind: a provider's named servers (sign-in, token,
    // IMAP, SMTP) stood in for by fakes on this computer; only loopback
    // targets are accepted, and TLS still checks the provider's name.
    std::vector<std::string> test_routes;
    // A test waits for the send-later queue a second, not the user's 30.
    std::optional<std::chrono::seconds> test_send_tick;
};

// The options, or the text of what is wrong with them.
std::variant<StartOptions, std::string> read_options(int argc, char** argv) {
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--webdriver") {
            options.webdriver = true;
        } else if (arg == "--data-dir") {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return std::string("не указана папка после --data-dir");
            options.data_folder = argv[++i];
        } else if (arg == "--test-trust") {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return std::string("не указан файл после --test-trust");
            options.test_trust = argv[++i];
        } else if (arg == "--test-route") {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return std::string("не указано правило после --test-route");
            options.test_routes.emplace_back(argv[++i]);
        } else if (arg == "--test-send-tick") {
            const std::string_view value = i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
            int seconds = 0;
            const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (value.empty() || failed != std::errc() || end != value.data() + value.size() || seconds < 1)
                return std::string("после --test-send-tick нужно число секунд не меньше 1");
            options.test_send_tick = std::chrono::seconds{seconds};
            ++i;
        } else if (auto link = vrk::shell::read_mailto_link(arg)) {
            options.mail_link = std::move(*link);
        } else {
            return "неизвестный параметр: " + std::string(arg);
        }
    }
    if (options.headless && options.mail_link) return std::string("ссылка mailto: открывается только в окне");
    if (options.headless && options.webdriver) return std::string("--headless и --webdriver вместе не допускаются");
    if (options.test_trust && !options.headless && !options.webdriver)
        return std::string("--test-trust допускается только с --headless или --webdriver");
    if (!options.test_routes.empty() && !options.headless && !options.webdriver)
        return std::string("--test-route допускается только с --headless или --webdriver");
    if (options.test_send_tick && !options.headless && !options.webdriver)
        return std::string("--test-send-tick допускается только с --headless или --webdriver");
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

// Nothing, or why the file cannot be trusted.
std::optional<std::string> trust_test_authority(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "файл " + file.string() + " не открыт";
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto added = vrk::net::add_test_trust_anchor(pem);
    if (!added) return added.error().text();
    return std::nullopt;
}

int run_headless(const std::filesystem::path& data_folder) {
    // A crash of the back end is recorded as in the windowed application, so a
    // session driven by a test or by hand leaves the same marker.
    const auto logs = vrk::shell::log_dir();
    if (logs) vrk::shell::create_log_dir(*logs);
    vrk::shell::install_crash_hooks(logs, std::nullopt);

    std::ios::sync_with_stdio(false);
    // A termination signal ends the session as the input's end does: the
    // calls in flight are answered and the store is closed.
    vrk::platform::TerminableInput input(STDIN_FILENO);
    std::istream in(&input);
    return vrk::shell::run_headless_shell({.data_folder = data_folder}, in, std::cout);
}

int run_desktop(const std::filesystem::path& data_folder, bool webdriver,
                const std::optional<vrk::shell::MailtoLink>& mail_link) {
    // The pool's variable is written while the process has one thread; taking
    // over the signals starts the toolkit's first one.
    vrk::startup::size_worker_pool();
    // Before the run marker exists: a logout or Ctrl+C ends the run through
    // the window's own end, which removes the marker, from the first moment.
    vrk::platform::quit_on_termination_signals();
    const auto prepared = vrk::startup::prepare_process();
    vrk::shell::Runtime runtime;
    vrk::shell::ManagedStates managed;
    // The front end's asset table is assembled on a thread of its own before
    // the window is built; a fault there ends the start, recorded like a crash.
    if (auto fault = vrk::startup::run_on_configuration_thread([] { (void)vrk::window::embedded_assets(); })) {
        std::fprintf(stderr, "%s\n", fault->c_str());
        vrk::shell::write_crash_report(*fault, prepared.logs);
        return 101;
    }
    const auto commands = vrk::commands::application_commands();
    // The set-up runs once the window exists: the toolkit starts its web process
    // while the store and the caches are opened. No call of the page is served
    // before it returns; a store that cannot be opened ends the start.
    return vrk::window::run_window({&commands, &runtime, &managed,
                                    [&](vrk::shell::AppHandle& app) -> std::optional<std::string> {
                                        auto set_up = vrk::startup::setup_app_state(app.managed(), data_folder);
                                        if (!set_up) return set_up.error().text();
                                        // The page takes it when it starts.
                                        if (mail_link)
                                            if (auto* state = app.managed().find<vrk::shell::AppState>())
                                                state->add_mail_link(*mail_link);
                                        vrk::startup::start_background_tasks(app);
                                        return std::nullopt;
                                    },
                                    data_folder, prepared.logs, webdriver});
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread of the window's toolkit can start SQLite.
    vrk::store::prepare_sqlite_library();
    auto read = read_options(argc, argv);
    if (auto* wrong = std::get_if<std::string>(&read)) {
        std::fprintf(stderr, "%s\n%s", wrong->c_str(), kUsage);
        return 2;
    }
    const auto& options = std::get<StartOptions>(read);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    auto folder = data_folder_of(options);
    if (auto* error = std::get_if<std::string>(&folder)) {
        std::fprintf(stderr, "не удалось запустить Ворна Кордант: ввод-вывод: %s\n", error->c_str());
        return 1;
    }
    const auto& data_folder = std::get<std::filesystem::path>(folder);
    if (options.test_trust) {
        if (auto refused = trust_test_authority(*options.test_trust)) {
            std::fprintf(stderr, "--test-trust: %s\n", refused->c_str());
            return 2;
        }
    }
    for (const auto& rule : options.test_routes) {
        if (auto added = vrk::net::add_test_route_rule(rule); !added) {
            std::fprintf(stderr, "--test-route: %s\n", added.error().text().c_str());
            return 2;
        }
    }
    if (options.test_send_tick) (void)vrk::startup::set_reminder_tick(*options.test_send_tick);
    return options.headless ? run_headless(data_folder) : run_desktop(data_folder, options.webdriver, options.mail_link);
}
