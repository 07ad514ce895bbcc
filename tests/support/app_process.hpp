// The application's executable run by a test in a child process of its own:
// the test's environment with some variables replaced or removed, standard
// input from a pipe the test writes, standard output read back line by line,
// standard error into a file. The child dies with the test. Every wait is
// bounded and ends as soon as its condition holds.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::test {

// Checks `done` every few milliseconds until it holds; false after `limit`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

class AppProcess {
public:
    struct Options {
        std::vector<std::string> args;
        // A variable to set, or with no value to remove from the environment.
        std::map<std::string, std::optional<std::string>> env;
        std::filesystem::path errors_file;  // standard error
    };

    // Throws std::runtime_error when the program cannot be started.
    AppProcess(const std::string& executable, const Options& options);
    // A child still running is killed.
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    void write_input(std::string_view text);
    void close_input();
    // The next line of standard output without its line feed; nothing at the
    // output's end or when no line came within `limit`.
    std::optional<std::string> read_line(std::chrono::milliseconds limit);
    // Every line up to the output's end (bounded by `limit` in all).
    std::vector<std::string> read_lines_to_end(std::chrono::milliseconds limit);

    void send_signal(int number);
    // Kills the child and the programs it started itself (a driver's browser),
    // which would outlive it otherwise.
    void kill_with_children();
    // The exit code, 128 + the signal's number when a signal ended it; nothing
    // when it still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // What the child wrote to standard error so far.
    std::string errors() const;

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;  // output read past the last line handed out
    bool output_ended_ = false;
    std::optional<int> exit_code_;
    std::filesystem::path errors_file_;
};

}  // namespace vrk::test
