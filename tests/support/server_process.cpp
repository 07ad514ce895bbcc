/*
 * Starts a server as a child process and polls its loopback port until a connection succeeds, the
 * child ends or the time runs out. The object holds at most one child, whose pid is -1 when there
 * is none; start() and the destructor both go through stop(). A caller typically takes a free
 * port, writes it into the server's configuration and passes the same number to start().
 */
#include "tests/support/server_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vrk::test {
namespace {

// The message at the end of start() spells out "20 s", so change both together.
constexpr auto kStartLimit = std::chrono::seconds(20);

// Port and address go in network byte order; port 0 asks the system to choose one on bind.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// The port is not reserved: the socket is closed before returning, so the server should bind it
// soon.
std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("free port: socket failed");
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // getsockname replaces the 0 in `address` with the port that bind picked.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("free port: bind failed");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Any failure counts as "no", even a lack of descriptors. A success reaches the server as a
// connection that closes without data.
bool accepts_connections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void write_text_file(const std::filesystem::path& path, const std::string& text, const std::string& who) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error(who + " harness: cannot write " + path.string());
}

// argv[0] must be a path, as execv does not search PATH. The port must be free beforehand, since
// any listener on it counts as this server.
void ServerProcess::start(const std::string& name, const std::vector<std::string>& argv, std::uint16_t port,
                          const std::optional<std::filesystem::path>& output,
                          const std::function<std::string()>& log) {
    stop();
    // Everything the child needs is made before the fork.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string output_file = output ? output->string() : std::string();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(name + " harness: fork failed");
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies must not leave a server behind
        if (!output_file.empty()) {
            // If the file cannot be opened, the server still runs, with the output it inherited.
            const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }

    const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < give_up) {
        if (accepts_connections(port)) return;
        int status = 0;
        // WNOHANG gives 0 while the child runs and its pid once it has ended, which includes the
        // 127 of a failed exec. The child is then reaped, so the pid is cleared.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error(name + " did not start:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stopping first lets `log` read what the server wrote while shutting down.
    stop();
    throw std::runtime_error(name + " did not listen within 20 s:\n" + log());
}

// Waits without a limit, so the program must end on SIGTERM.
void ServerProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace vrk::test
