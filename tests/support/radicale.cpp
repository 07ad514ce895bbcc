#include "tests/support/radicale.hpp"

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
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/dovecot.hpp"

namespace vrk::test {
namespace {

constexpr const char* kRadicale = "/usr/bin/radicale";
constexpr auto kStartLimit = std::chrono::seconds(20);

void write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("radicale harness: cannot write " + path.string());
}

bool accepts_connections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

RadicaleServer::RadicaleServer(std::vector<User> users) {
    // Another test program may take the free port before Radicale binds it; then try another.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        write_config(users);
        const std::string config = (folder_.path() / "config").string();
        const std::string log_file = (folder_.path() / "radicale.log").string();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("radicale harness: fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies must not leave a server behind
            const int out = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            ::execl(kRadicale, kRadicale, "--config", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        try {
            wait_until_listening();
            return;
        } catch (const std::runtime_error&) {
            if (attempt == kAttempts) throw;
        }
    }
}

RadicaleServer::~RadicaleServer() {
    stop();
}

std::string RadicaleServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void RadicaleServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string RadicaleServer::log() const {
    std::ifstream in(folder_.path() / "radicale.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void RadicaleServer::write_config(const std::vector<User>& users) {
    const auto dir = folder_.path();
    std::string passwd;
    for (const auto& user : users) passwd += user.login + ":" + user.password + "\n";
    write_text_file(dir / "users", passwd);

    port_ = free_loopback_port();
    std::string config;
    config += "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) + "\n";
    config += "[auth]\ntype = htpasswd\nhtpasswd_filename = " + (dir / "users").string() + "\n";
    config += "htpasswd_encryption = plain\n";
    config += "delay = 0\n";  // a refused password answers at once
    config += "[storage]\nfilesystem_folder = " + (dir / "collections").string() + "\n";
    config += "[rights]\ntype = owner_only\n";
    config += "[logging]\nlevel = warning\n";
    write_text_file(dir / "config", config);
}

void RadicaleServer::wait_until_listening() {
    const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < give_up) {
        if (accepts_connections(port_)) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("radicale did not start:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    throw std::runtime_error("radicale did not listen within 20 s:\n" + log());
}

}  // namespace vrk::test
