// One vault write on a real Secret Service: thirty keys, the Telegram session
// among them at about 3 KB, rewritten whole on every change (a token refresh
// here). The program runs itself again inside a private D-Bus session with a
// gnome-keyring of its own, in a temporary HOME, so the user's keyring is
// never touched.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/secrets/credentials.hpp"
#include "app/secrets/telegram_records.hpp"
#include "platform/credential_store/secret_service_store.hpp"

namespace {

// Its presence in the environment, whatever the value, tells main that it already runs on the
// private bus; without it the program would start itself again without end.
constexpr const char* kInsideMarker = "VRK_BENCH_PRIVATE_KEYRING";

// The name goes into the shell line unquoted, so it must be a plain word.
bool installed(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs this program again under dbus-run-session with its own HOME and XDG
// folders; gives its exit status.
int run_inside_private_session(int argc, char** argv) {
    if (!installed("dbus-run-session") || !installed("gnome-keyring-daemon")) {
        std::fprintf(stderr, "vault_bench: нужны dbus-run-session и gnome-keyring-daemon (пакеты dbus, gnome-keyring)\n");
        // Missing tools end the run with status 0: the benchmark counts as skipped, not failed.
        return 0;
    }
    // mkdtemp replaces the X's in place, so this string holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vrk-bench-keyring-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern;
    for (const char* sub : {"home", "data", "config", "cache", "run"}) std::filesystem::create_directories(dir / sub);
    chmod((dir / "run").c_str(), 0700);

    // Resolved before the fork and exec: inside dbus-run-session the same link would name that
    // program instead.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = fork();
    if (child == 0) {
        // With these gone the child has no pointer to the user's own bus, display or running
        // keyring.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
            unsetenv(name);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv(kInsideMarker, "1", 1);
        std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                                const_cast<char*>(self.c_str())};
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        // Reached only when execvp fails; _exit leaves the exit handlers and stdio buffers copied
        // from the parent alone.
        _exit(127);
    }
    // If fork fails, waitpid finds no child and the status stays 1, which reads as "ended by
    // signal 1", so the function returns 1.
    int status = 1;
    waitpid(child, &status, 0);
    std::filesystem::remove_all(dir);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

bool unlock_keyring() {
    FILE* daemon = popen("gnome-keyring-daemon --unlock --components=secrets >/dev/null", "w");
    if (!daemon) return false;
    std::fputs("vrk-bench-keyring", daemon);
    // pclose closes the pipe, which ends the password input, then waits for the starting process
    // and gives its status.
    if (pclose(daemon) != 0) return false;
    // The daemon takes its bus name a moment after the starting process exits.
    return !installed("gdbus") || std::system("gdbus wait --session --timeout 20 org.freedesktop.secrets") == 0;
}

vrk::secrets::AuthKey key_of(int seed) {
    vrk::secrets::AuthKey key{};
    // The cast keeps the low eight bits: seed 1 starts at 31, seed 2 at 62, so the five keys
    // differ.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return key;
}

// Filling the vault happens before the loop and is not timed, but it is repeated whenever the
// library calls this function again, for each repetition too.
void VaultWriteThirtyKeys(benchmark::State& state) {
    using namespace vrk::secrets;
    Vault vault(std::make_shared<vrk::platform::SecretServiceStore>("ru.ostrel.vorna-mail.bench"));
    std::vector<DcOption> dcs;
    for (int dc = 1; dc <= 5; ++dc)
        dcs.push_back(DcOption{dc, *parse_socket_v4("149.154.167." + std::to_string(40 + dc) + ":443"),
                               *parse_socket_v6("[2001:67c:4e8:f00" + std::to_string(dc) + "::a]:443"), key_of(dc)});
    if (auto s = vault_put_tg_session(vault, 2, dcs); !s.ok()) return state.SkipWithError(s.error().text().c_str());
    // These 29 accounts and the Telegram session make up the thirty keys.
    for (int i = 0; i < 29; ++i) {
        const std::string account = "account:" + credentials_key(vrk::mail::MailProvider::Gmail,
                                                                 "user" + std::to_string(i) + "@example.com");
        if (auto s = vault_put_credentials(vault, account, Tokens{std::string(180, 'a'), std::string(100, 'r'), 1700000000});
            !s.ok())
            return state.SkipWithError(s.error().text().c_str());
    }
    // Raised before each write, so the first pass stores 1700000001 and no two passes write the
    // same tokens.
    std::int64_t expires = 1700000000;
    for (auto _ : state) {
        auto s = vault_put_credentials(vault, "account:gmail:user0@example.com",
                                       Tokens{std::string(180, 'b'), std::string(100, 'r'), ++expires});
        if (!s.ok()) return state.SkipWithError(s.error().text().c_str());
    }
    // Read after the timed loop; a failed read or an absent entry is reported as 0.
    auto text = vault.get_text("tg:session");
    state.counters["tg_session_bytes"] = text.ok() && *text ? static_cast<double>((*text)->size()) : 0;
}

BENCHMARK(VaultWriteThirtyKeys)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv(kInsideMarker)) return run_inside_private_session(argc, argv);
    if (!unlock_keyring()) {
        std::fprintf(stderr, "vault_bench: gnome-keyring не запустился\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the benchmarks have run, when their local vaults and stores are already
    // destroyed.
    vrk::platform::SecretServiceStore::release_connection();
    return 0;
}
