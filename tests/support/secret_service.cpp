/*
 * Runs a bus daemon, then a keyring daemon on that bus, and last points this process's session-bus
 * variable at it. The order is forced: the address printed by the first daemon goes into the
 * second one's environment, and the switch waits until the keyring owns its name. A failure before
 * the switch throws, and the destructor of the half-built object stops what was started and leaves
 * the environment alone. The daemons' files live in the object's temporary folder, which outlasts
 * them because members are destroyed after the destructor's body.
 */
#include "tests/support/secret_service.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/credential_store/secret_service_store.hpp"
#include "tests/support/private_bus.hpp"

extern char** environ;

namespace vrk::test {
namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kTestPassword = "vrk-test-keyring";
constexpr int kStartSeconds = 30;

// Gives a full path, which spawn() needs because posix_spawn does not search PATH.
std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    // `<=` lets an empty last entry count: for "/usr/bin:" (9 characters) the second round has at
    // = 9 and tries the bare name, meaning the current folder.
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, end - at)) / name;
        if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return std::nullopt;
}

// The children's environment: ours without any session, desktop or XDG
// variable, then the temporary folders and the private bus.
std::vector<std::string> child_environment(const std::filesystem::path& dir, const std::string& bus_address) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An entry without '=' is taken whole as the name, since substr accepts npos as its
        // length.
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "HOME" || name.starts_with("XDG_") || name.starts_with("DBUS_") || name.starts_with("GNOME_KEYRING") ||
            name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SSH_AUTH_SOCK")
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (dir / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    // The bus daemon itself is started with an empty address, as none exists yet.
    if (!bus_address.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address);
    return env;
}

// Starts `args` with stdin and stdout on the given descriptors (-1: /dev/null)
// and stderr into `log`.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int in, int out,
            const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 stays open across exec, while the O_CLOEXEC original is closed there.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Without a descriptor, stdout joins stderr in the log; O_APPEND keeps the two from
    // overwriting each other.
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv, envp;
    // The pointers borrow from `args` and `env`, which outlive the call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, so `rc` is tested and not errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("не удалось запустить " + args[0]);
    return pid;
}

// Waits until the child has ended and been reaped, then resets the pid, so a second call does
// nothing and cannot signal a reused number.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Reads byte by byte up to a newline, end of input or an error; a daemon that dies before printing
// therefore gives an empty string.
std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Waits, without polling, until the keyring owns its name on the bus.
bool wait_for_secrets(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers the watch's callback to the context that is the thread's default when the
    // watch is made, so this must come before it.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = connect_to_bus(address, &error);
    bool appeared = false;
    if (bus) {
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        struct Watch {
            GMainLoop* loop;
            bool* appeared;
        } watch{loop, &appeared};
        // The handler also runs when the name is already owned, so a keyring that was quicker than
        // this call is not missed. No handler is given for an absent name: the loop just goes on.
        const guint id = g_bus_watch_name_on_connection(
            bus, kSecretsName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                auto* w = static_cast<Watch*>(data);
                *w->appeared = true;
                g_main_loop_quit(w->loop);
            },
            nullptr, &watch, nullptr);
        // Attached by hand to the private context, the only one this loop runs;
        // g_timeout_add_seconds would use the global default context. When it fires, the loop ends
        // with `appeared` still false.
        GSource* limit = g_timeout_source_new_seconds(kStartSeconds);
        g_source_set_callback(
            limit, [](gpointer data) { g_main_loop_quit(static_cast<GMainLoop*>(data)); return G_SOURCE_REMOVE; }, loop,
            nullptr);
        g_source_attach(limit, context);
        g_main_loop_run(loop);
        // Destroying is harmless if the timeout has already fired, because our own reference keeps
        // the source valid until the unref.
        g_source_destroy(limit);
        g_source_unref(limit);
        // The watch holds a pointer to the local `watch`, so it ends before the loop is released
        // and the function returns.
        g_bus_unwatch_name(id);
        g_main_loop_unref(loop);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    } else {
        g_error_free(error);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return appeared;
}

}  // namespace

std::unique_ptr<PrivateKeyring> PrivateKeyring::start(std::string& why_not) {
    const auto bus_program = find_program("dbus-daemon");
    const auto keyring_program = find_program("gnome-keyring-daemon");
    if (!bus_program || !keyring_program) {
        why_not = "dbus-daemon или gnome-keyring-daemon не установлены (пакеты dbus, gnome-keyring)";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. From here on a throw runs the
    // destructor, which stops the daemons already started.
    std::unique_ptr<PrivateKeyring> keyring(new PrivateKeyring());
    const auto& dir = keyring->dir_.path();
    for (const char* sub : {"home", "data", "config", "cache", "run"}) std::filesystem::create_directories(dir / sub);
    // The XDG rules want the runtime folder open to its owner only.
    chmod((dir / "run").c_str(), 0700);
    const auto log = dir / "daemons.log";

    const auto config = write_private_bus_config(dir);

    int address_pipe[2];
    if (pipe2(address_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    keyring->bus_pid_ = spawn({*bus_program, "--config-file=" + config.string(), "--nofork", "--print-address"},
                              child_environment(dir, ""), -1, address_pipe[1], log);
    // With our copy of the writing end closed, read_line sees the end of input if the daemon exits
    // without printing an address.
    close(address_pipe[1]);
    keyring->bus_address_ = read_line(address_pipe[0]);
    close(address_pipe[0]);
    if (keyring->bus_address_.empty()) throw std::runtime_error("частная шина D-Bus не запустилась, см. " + log.string());

    int password_pipe[2];
    // O_CLOEXEC matters here: a writing end inherited by the keyring would keep its own input from
    // ever ending.
    if (pipe2(password_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    keyring->keyring_pid_ =
        spawn({*keyring_program, "--foreground", "--unlock", "--components=secrets"},
              child_environment(dir, keyring->bus_address_), password_pipe[0], -1, log);
    close(password_pipe[0]);
    // The daemon reads the password up to the end of its input.
    const std::string password = kTestPassword;
    // The password goes without a newline, and its 16 bytes fit in the pipe's buffer, so the write
    // need not wait for the daemon to read.
    if (write(password_pipe[1], password.data(), password.size()) != static_cast<ssize_t>(password.size()))
        throw std::runtime_error("пароль связки ключей не передан");
    // This close is what ends the daemon's input, so it must come before the wait.
    close(password_pipe[1]);
    if (!wait_for_secrets(keyring->bus_address_))
        throw std::runtime_error("gnome-keyring не занял имя " + std::string(kSecretsName) + ", см. " + log.string());

    // `former_address_` stays empty when the variable was unset, so the destructor can tell
    // unsetting from restoring.
    if (const char* former = std::getenv("DBUS_SESSION_BUS_ADDRESS")) keyring->former_address_ = former;
    setenv("DBUS_SESSION_BUS_ADDRESS", keyring->bus_address_.c_str(), 1);
    keyring->bus_in_use_ = true;
    // By now the variable names the private bus, so a first session-bus connection made after this
    // point goes there.
    platform::SecretServiceStore::release_connection();
    return keyring;
}

// The static pointer owns the keyring; callers only borrow it. The mutex makes concurrent first
// calls wait for one start.
PrivateKeyring* PrivateKeyring::shared(std::string& why_not) {
    static std::mutex mutex;
    static std::unique_ptr<PrivateKeyring> keyring;
    static std::string missing;
    std::lock_guard guard(mutex);
    // A missing program is remembered in `missing` and not looked for again. If start() throws,
    // neither variable is set and the next call tries anew.
    if (!keyring && missing.empty()) keyring = start(missing);
    why_not = missing;
    return keyring.get();
}

PrivateKeyring::~PrivateKeyring() {
    // A connection still held somewhere must not end the process when its bus goes.
    if (bus_in_use_) {
        platform::SecretServiceStore::release_connection();
        // GLib shares one session connection per process and by default ends the process when it
        // closes. The call returns a reference of its own, which the unref gives back.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
    }
    // The keyring is a client of the bus, so it goes first.
    stop(keyring_pid_);
    stop(bus_pid_);
    // start() failed before the switch, so there is no variable to put back.
    if (!bus_in_use_) return;
    if (former_address_) setenv("DBUS_SESSION_BUS_ADDRESS", former_address_->c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace vrk::test
