// A server program that a test runs on 127.0.0.1: started in a child process
// that dies with the test, waited for until its port accepts connections, and
// stopped with SIGTERM. The servers' harnesses (Dovecot, Radicale) write their
// configuration and say how to start; this holds what they share.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vrk::test {

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
std::uint16_t free_loopback_port();

// Whether something accepts a TCP connection on 127.0.0.1:port.
bool accepts_connections(std::uint16_t port);

// Writes `text` to `path`, replacing it; throws naming `who` when it cannot.
void write_text_file(const std::filesystem::path& path, const std::string& text, const std::string& who);

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs `argv` (its output appended to `output` when given) and waits up to
    // 20 s for the port. Throws std::runtime_error naming `name`, with what
    // `log` reads, when the program ends or never listens; it is stopped then.
    void start(const std::string& name, const std::vector<std::string>& argv, std::uint16_t port,
               const std::optional<std::filesystem::path>& output, const std::function<std::string()>& log);
    void stop();

private:
    pid_t pid_ = -1;
};

}  // namespace vrk::test
