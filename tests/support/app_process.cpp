/*
 * Forks and execs a program, then talks to it through two pipes, a pidfd and a file for its
 * errors. read_line polls the output pipe and cuts lines out of pending_, and read_lines_to_end
 * repeats it under one shared deadline. wait polls the pidfd, reaps the child and stores
 * exit_code_; once that is set, signals are no longer sent, since the pid may then belong to
 * another process. A child that reads its input to the end needs close_input before it can finish.
 */
#include "tests/support/app_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace vrk::test {
namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 because poll takes a negative timeout as "wait forever".
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The processes `parent` started that still run: each of its threads lists its own.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(parent) + "/task";
    // With the error_code overload a process that is already gone gives an empty range instead of
    // an exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::istringstream listed(read_file(task.path() / "children"));
        for (pid_t child = 0; listed >> child;) children.push_back(child);
    }
    return children;
}

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // The condition is tested before the clock, so it is checked at least once even with a zero
    // limit.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

AppProcess::AppProcess(const std::string& executable, const Options& options) : errors_file_(options.errors_file) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        // A variable named in the options is dropped here whether it is replaced or removed; the
        // next loop adds back those with a value.
        if (!options.env.contains(std::string(name))) env_texts.emplace_back(entry);
    }
    for (const auto& [name, value] : options.env)
        if (value) env_texts.push_back(name + "=" + *value);
    std::vector<char*> envp;
    // These pointers lead into env_texts, which must not change from here until execve.
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_texts{executable};
    arg_texts.insert(arg_texts.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& a : arg_texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errors = errors_file_.string();

    int to_child[2], from_child[2];
    // Close-on-exec keeps the child from holding the write end of its own input, which would hide
    // the end of input from it. The dup2 copies lack the flag and survive execve.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("app process: pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("app process: fork failed");
    // Only async-signal-safe calls are allowed here, as another thread may have held the
    // allocator's lock at the fork. A failed execve ends as exit code 127.
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(to_child[0], STDIN_FILENO);
        ::dup2(from_child[1], STDOUT_FILENO);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
    // Unlike waitpid, a pidfd can be polled with a time limit.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) throw std::runtime_error(std::string("app process: pidfd_open failed: ") + std::strerror(errno));
}

AppProcess::~AppProcess() {
    if (!exit_code_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {pidfd_, input_, output_})
        if (fd >= 0) ::close(fd);
}

void AppProcess::write_input(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(input_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("app process: its input is closed");
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AppProcess::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

std::optional<std::string> AppProcess::read_line(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Buffered lines go first: after one read of "a\nb\nc" two calls return "a" and "b"
        // without polling, and "c" waits for its line feed.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (output_ended_) return std::nullopt;
        pollfd wait{output_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) output_ended_ = true;
        else pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> AppProcess::read_lines_to_end(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::vector<std::string> lines;
    while (auto line = read_line(std::chrono::milliseconds(remaining_ms(deadline)))) lines.push_back(std::move(*line));
    // A last line without a line feed counts only once the output has ended; after a timeout it
    // stays in pending_.
    if (output_ended_ && !pending_.empty()) lines.push_back(std::exchange(pending_, {}));
    return lines;
}

void AppProcess::send_signal(int number) {
    if (!exit_code_) ::kill(pid_, number);
}

void AppProcess::kill_with_children() {
    if (exit_code_ || pid_ <= 0) return;
    // The children are listed while the parent lives; after its death they get another parent and
    // could not be found.
    for (const pid_t child : children_of(pid_)) ::kill(child, SIGKILL);
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
}

std::optional<int> AppProcess::wait(std::chrono::milliseconds limit) {
    if (exit_code_) return exit_code_;
    pollfd ended{pidfd_, POLLIN, 0};
    const auto deadline = Clock::now() + limit;
    int ready = 0;
    while ((ready = ::poll(&ended, 1, remaining_ms(deadline))) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    // Exit code 3 stays 3, while SIGKILL (9) gives 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_code_;
}

std::string AppProcess::errors() const { return read_file(errors_file_); }

}  // namespace vrk::test
