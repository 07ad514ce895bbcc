// The desktop window's costs under Xvfb: cold start of the executable to the
// page's first answered `accounts` call (beside the toolkit's own floor), a
// bridge round trip with 1 KB and 1 MB answers, events per second into the
// page, and the asset handler for the page skeleton and a 3 MB script. Run by
// hand; needs the xvfb and dbus-daemon packages.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "app/commands/command_list.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/managed_states.hpp"
#include "app/shell/runtime.hpp"
#include "app/startup/app_setup.hpp"
#include "app/startup/background_tasks.hpp"
#include "app/startup/configuration_thread.hpp"
#include "app/startup/process_start.hpp"
#include "app/window/asset_answer.hpp"
#include "app/window/main_window.hpp"
#include "app/window/run_window.hpp"
#include "app/window/window_config.hpp"
#include "core/events/emit.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/store/store.hpp"
#include "tests/window/window_fixture.hpp"

namespace vrk {
namespace {

// A script-like text of `size` bytes that compresses about as well as a bundle.
std::string script_text(std::size_t size) {
    std::mt19937 random(7);
    static const char* words[] = {"const ", "let ", "function ", "return ", "=> ", "this.", "state", "mail", "{", "}",
                                  "(", ");\n", "await ", "if (", "else ", "\"Входящие\"", "letter", "0x", "7f", ", "};
    std::string text;
    while (text.size() < size) text += words[random() % std::size(words)];
    text.resize(size);
    return text;
}

std::map<std::string, std::string> bench_files() {
    auto files = test::placeholder_files();
    files["/assets/index-DQfwyOPU.js"] = script_text(3 * 1024 * 1024);
    return files;
}

void BM_AssetAnswer(benchmark::State& state, const char* uri, bool keep) {
    static test::OwnedAssetTable kept(bench_files());
    // Nothing kept: every request decompresses, as the first one does.
    static test::OwnedAssetTable unkept(bench_files(), SIZE_MAX);
    auto& assets = keep ? kept : unkept;
    window::AssetSite site{&assets.table(), window::kAppOrigin, window::kContentSecurityPolicy,
                           {{window::PageHash::Kind::Script, window::sha256_source("x")}}};
    for (auto _ : state) benchmark::DoNotOptimize(window::answer_asset_request(site, uri));
}
BENCHMARK_CAPTURE(BM_AssetAnswer, index_html, "vrk://localhost/index.html", true);
BENCHMARK_CAPTURE(BM_AssetAnswer, script_3mb_kept, "vrk://localhost/assets/index-DQfwyOPU.js", true);
BENCHMARK_CAPTURE(BM_AssetAnswer, script_3mb_first, "vrk://localhost/assets/index-DQfwyOPU.js", false);

commands::CommandTable bench_table() {
    commands::CommandTable table;
    table.sync<"text_of", "n">([](std::int64_t n) { return std::string(static_cast<std::size_t>(n), 'a'); });
    return table;
}

void BM_BridgeRoundTrip(benchmark::State& state) {
    static commands::CommandTable table = bench_table();
    static test::OwnedAssetTable assets(test::placeholder_files());
    test::WindowUnderTest window(table, assets.table());
    const std::string call = "window.__VRK__.invoke('text_of', {n: " + std::to_string(state.range(0)) + "}).then(t => t.length)";
    for (auto _ : state) {
        const auto answer = window.await_js(call);
        if (answer != "{\"ok\":" + std::to_string(state.range(0)) + "}") state.SkipWithError(answer.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BridgeRoundTrip)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventsIntoThePage(benchmark::State& state) {
    static commands::CommandTable table = bench_table();
    static test::OwnedAssetTable assets(test::placeholder_files());
    test::WindowUnderTest window(table, assets.table());
    window.eval("window.__seen = 0; window.__VRK__.listen('mail-updated', () => { window.__seen++; }); 0");
    const int batch = 1000;
    long long total = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) (void)events::emit_mail_updated(window.main(), static_cast<std::uint32_t>(i));
        total += batch;
        const std::string want = std::to_string(total);
        if (!test::pump_until([&] { return window.eval("window.__seen") == want; })) state.SkipWithError("events lost");
    }
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_EventsIntoThePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cold start, measured in a fresh process per run as a user's start is: the
// bench starts itself again with --cold-start-child, which goes through the
// desktop executable's start (process preparation, runtime, configuration,
// window, set-up, event loop) with the embedded front end and reports on a
// pipe when the page's first `accounts` call has been answered. The floor run
// does only what any WebKitGTK program must: the same libraries, one window,
// a one-line page that posts one message. Counters are the phases in ms since
// the spawn, averaged over the runs that reached them; VRK_BENCH_PHASES=1
// prints every run's phases.
namespace cold {

std::int64_t now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// One line per phase on the pipe: "<name> <monotonic ns>"; "answered" ends it.
struct PhaseLog {
    int fd = -1;
    void mark(const char* name) const {
        const std::string line = std::string(name) + " " + std::to_string(now_ns()) + "\n";
        if (fd >= 0) (void)!::write(fd, line.data(), line.size());
    }
};
PhaseLog phase_log;

// Marks the page's first commit (the web process has the page) and its load.
void mark_page_loads(platform::DesktopWindow& window) {
    g_signal_connect(window.native_view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_COMMITTED) phase_log.mark("committed");
                         if (event == WEBKIT_LOAD_FINISHED) phase_log.mark("loaded");
                     }),
                     nullptr);
}

// The desktop executable's start, step by step as app/main.cpp takes them.
int run_application(const std::filesystem::path& data_folder) {
    phase_log.mark("main");
    startup::prepare_process();
    shell::Runtime runtime;
    shell::ManagedStates managed;
    if (auto fault = startup::run_on_configuration_thread([] { (void)window::embedded_assets(); })) return 101;
    // The application's commands with a stand-in for `accounts` that marks its
    // answer: a blocking store read on the runtime, as the mail account
    // commands do. Once the application registers `accounts` itself, only the
    // stand-in is served and the page's other calls are answered "not found".
    auto table = commands::application_commands();
    if (table.find("accounts")) table = commands::CommandTable();
    table.async<"accounts">([](shell::AppState& state, shell::AppHandle& app) {
        phase_log.mark("called");
        auto accounts = mail::list_accounts(state.store());
        // The answer is handed to the page by a task posted on the window's
        // thread after this body returns; the mark is posted behind it.
        auto& window = dynamic_cast<window::MainWindow&>(app.shell()).window();
        window.post([&window] {
            window.post([&window] {
                phase_log.mark("answered");
                window.quit();
            });
        });
        return accounts;
    });
    phase_log.mark("prepared");
    return window::run_window({&table, &runtime, &managed, [&](shell::AppHandle& app) -> std::optional<std::string> {
                                   phase_log.mark("window");
                                   mark_page_loads(dynamic_cast<window::MainWindow&>(app.shell()).window());
                                   auto set_up = startup::setup_app_state(app.managed(), data_folder);
                                   if (!set_up) return set_up.error().text();
                                   startup::start_background_tasks(app);
                                   phase_log.mark("set-up");
                                   return std::nullopt;
                               },
                               data_folder});
}

// What any WebKitGTK program pays before a page can speak: no store, no runtime.
int run_floor() {
    phase_log.mark("main");
    if (auto why = platform::open_display()) return 1;
    platform::WindowSpec spec;
    spec.title = "floor";
    spec.width = window::kWindowWidth;
    spec.height = window::kWindowHeight;
    spec.start_uri = "vrk://localhost/";
    spec.schemes.emplace_back("vrk", [](const std::string&) {
        return platform::SchemeAnswer{200, {{"Content-Type", "text/html"}},
                                      std::make_shared<const std::string>(
                                          "<p>x</p><script>window.webkit.messageHandlers.vrk.postMessage('x')</script>")};
    });
    spec.channel = "vrk";
    std::unique_ptr<platform::DesktopWindow> shown;
    spec.on_message = [&shown](std::string, platform::MessageReply reply) {
        reply(true, "1");
        phase_log.mark("answered");
        shown->quit();
    };
    shown = platform::create_desktop_window(std::move(spec));
    phase_log.mark("window");
    mark_page_loads(*shown);
    shown->run();
    return 0;
}

int run_child(std::string_view mode, const std::filesystem::path& data_folder, int fd) {
    phase_log.fd = fd;
    return mode == "floor" ? run_floor() : run_application(data_folder);
}

// A session bus of the bench's own, as a desktop session has one: without
// it every library that asks for the bus tries to launch one first.
class SessionBus {
public:
    SessionBus() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        char arg0[] = "dbus-daemon", arg1[] = "--session", arg2[] = "--nofork", arg3[] = "--print-address=3";
        char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        pollfd wait{fds[0], POLLIN, 0};
        while (address_.find('\n') == std::string::npos && ::poll(&wait, 1, 5000) > 0) {
            char buffer[256];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            address_.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (const auto end = address_.find('\n'); end != std::string::npos) address_.resize(end);
        else address_.clear();
    }
    ~SessionBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

using Phases = std::vector<std::pair<std::string, double>>;  // ms since the spawn

// One start in a child process; empty phases when the page was not answered.
Phases run_once(std::string_view mode, const std::filesystem::path& folder, const std::string& bus) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // dup2 clears close-on-exec
    std::vector<std::string> args = {"window_bench", "--cold-start-child", std::string(mode), (folder / "data").string(),
                                     "3"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Logs and markers go to the bench's folder; caches (fonts, shaders) stay the user's.
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    if (bus.empty()) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    const auto start = now_ns();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    pollfd wait{fds[0], POLLIN, 0};
    while (spawned == 0 && ::poll(&wait, 1, 30000) > 0) {
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.find("answered ") != std::string::npos && text.back() == '\n') break;
    }
    ::close(fds[0]);
    Phases phases;
    std::istringstream lines(text);
    std::string name;
    std::int64_t at = 0;
    while (lines >> name >> at) phases.emplace_back(name, static_cast<double>(at - start) / 1e6);
    const bool answered = !phases.empty() && phases.back().first == "answered";
    if (spawned == 0) {
        if (!answered) ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (!answered) phases.clear();
    return phases;
}

}  // namespace cold

void BM_ColdStart(benchmark::State& state, const char* mode, bool session_bus) {
    if (const auto& failure = test::VirtualDisplay::start()) return state.SkipWithError(failure->c_str());
    const std::filesystem::path folder = "/tmp/vrk-window-bench";
    std::filesystem::remove_all(folder);
    std::optional<cold::SessionBus> bus;
    if (session_bus && bus.emplace().address().empty()) return state.SkipWithError("dbus-daemon did not start");
    const std::string address = bus ? bus->address() : std::string();
    const bool print = std::getenv("VRK_BENCH_PHASES") != nullptr;
    // The first start creates the store and the folders: a later start is the usual one.
    if (cold::run_once(mode, folder, address).empty()) return state.SkipWithError("the first start did not answer");
    std::map<std::string, std::pair<double, int>> sums;  // a phase may be missing from a run (a late load event)
    for (auto _ : state) {
        const auto phases = cold::run_once(mode, folder, address);
        if (phases.empty()) return state.SkipWithError("the page's call was not answered");
        for (const auto& [name, ms] : phases) {
            sums[name].first += ms;
            ++sums[name].second;
            if (print) std::fprintf(stderr, "%s %.0f  ", name.c_str(), ms);
        }
        if (print) std::fprintf(stderr, "\n");
        state.SetIterationTime(phases.back().second / 1e3);
    }
    for (const auto& [name, sum] : sums)
        if (name != "answered") state.counters[name] = sum.first / sum.second;
    std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(BM_ColdStart, to_accounts, "application", true)
    ->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdStart, to_accounts_no_session_bus, "application", false)
    ->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdStart, toolkit_floor, "floor", true)
    ->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrk

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--cold-start-child")
        return vrk::cold::run_child(argv[2], argv[3], std::atoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
