/*
 * Runs the built executable as a child process and talks to it line by line over two pipes, with
 * its stderr going to a file in the state directory. Output is gathered in one buffer, from which
 * whole lines are handed out; what is left there is added to the error text. Closing the input
 * comes before waiting, and the destructor kills a child nobody waited for.
 */
#include "tests/headless/headless_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vrk::test {

HeadlessProcess::HeadlessProcess(const std::vector<std::string>& args, const std::filesystem::path& state) {
    std::vector<std::string> env_texts;
    // The inherited values are dropped so that the state directory added below is the sole entry
    // of its name, and the caller's VRK_LOG does not reach the child.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("XDG_STATE_HOME=") && !entry.starts_with("VRK_LOG=")) env_texts.emplace_back(entry);
    }
    env_texts.push_back("XDG_STATE_HOME=" + state.string());
    // Pointers are taken only once env_texts is complete, since a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_texts{VRK_EXECUTABLE};
    arg_texts.insert(arg_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_texts) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child's stderr file is opened inside this directory, and O_CREAT makes the file but not
    // its parent.
    std::filesystem::create_directories(state);
    int to_child[2], from_child[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
    // own stdin open and never see it end. The dup2 copies do not carry the flag.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the child");
    errors_file_ = state / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    // posix_spawn returns the error number itself. The text has no newline, so read_line never
    // returns it, but errors() shows it.
    if (spawned != 0) {
        pid_ = -1;
        pending_ = std::string("cannot start: ") + std::strerror(spawned);
    }
}

HeadlessProcess::~HeadlessProcess() {
    // Once wait() has reaped the child its pid may belong to another process, so it must not be
    // signalled.
    if (pid_ > 0 && exit_code_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
}

void HeadlessProcess::write(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(to_child_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // After close_input the descriptor is -1, so the write fails and ends here silently.
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

void HeadlessProcess::close_input() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
}

std::optional<std::string> HeadlessProcess::read_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Buffered lines come first, even with no time left: "a\nb" gives "a" and keeps "b" for
        // the next call.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // Recomputed on every pass, so interrupted polls and partial lines do not stretch the
        // limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || from_child_ < 0) return std::nullopt;
        pollfd wait_for{from_child_, POLLIN, 0};
        const int ready = ::poll(&wait_for, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(from_child_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // At the end of output an unfinished last line stays in pending_.
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

int HeadlessProcess::wait() {
    // A child that reads until its input ends could not finish while this pipe is open, and the
    // waitpid below has no time limit.
    close_input();
    if (pid_ <= 0) return -1;
    if (exit_code_ >= 0) return exit_code_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Death by a signal is reported the way shells do: signal 9 gives 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_code_;
}

std::string HeadlessProcess::errors() const {
    std::ifstream errors(errors_file_);
    return std::string(std::istreambuf_iterator<char>(errors), {}) + pending_;
}

}  // namespace vrk::test
