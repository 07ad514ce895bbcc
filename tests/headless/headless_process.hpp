// The built executable as a child process of a test: its standard input a
// pipe the test writes requests into, its standard output read a line at a
// time, its standard error kept in a file, its log folder under the test's
// own folder. A read waits at most the given time, so a child that stops
// answering fails the test instead of holding it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrk::test {

class HeadlessProcess {
public:
    // Starts VRK_EXECUTABLE with `args`; the log folder under `state`.
    HeadlessProcess(const std::vector<std::string>& args, const std::filesystem::path& state);
    ~HeadlessProcess();
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void write(const std::string& text);
    void close_input();
    // The next line of standard output; nothing at its end or when `limit` passed.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(120));
    // Closes the input, waits for the end and answers the exit code.
    int wait();
    // Standard error so far.
    std::string errors() const;

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::filesystem::path errors_file_;
    std::string pending_;
    int exit_code_ = -1;
};

}  // namespace vrk::test
