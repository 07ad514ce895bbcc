#include "tests/support/dovecot.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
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

namespace vrk::test {
namespace {

constexpr const char* kDovecot = "/usr/sbin/dovecot";
constexpr auto kStartLimit = std::chrono::seconds(20);

void write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("dovecot harness: cannot write " + path.string());
}

std::pair<uid_t, gid_t> dovecot_user() {
    const passwd* entry = ::getpwnam("dovecot");
    if (!entry) throw std::runtime_error("dovecot harness: no 'dovecot' user on this machine");
    return {entry->pw_uid, entry->pw_gid};
}

bool accepts_connections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("free port: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("free port: bind failed");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

DovecotServer::DovecotServer(std::vector<User> users, std::string extra_config) {
    namespace fs = std::filesystem;
    // Dovecot's unprivileged processes must reach the sockets and mail below the folder.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    ca_ = std::make_unique<TestCa>(folder_.path(), "Vorna Dovecot Test CA", "dovecot");
    // Another test program may take the free port before Dovecot binds it; then try another.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        write_config(users, extra_config);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("dovecot harness: fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies must not leave a server behind
            const std::string config = (folder_.path() / "dovecot.conf").string();
            ::execl(kDovecot, kDovecot, "-F", "-c", config.c_str(), static_cast<char*>(nullptr));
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

DovecotServer::~DovecotServer() { stop(); }

void DovecotServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string DovecotServer::log() const {
    std::ifstream in(folder_.path() / "dovecot.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void DovecotServer::write_config(const std::vector<User>& users, const std::string& extra_config) {
    namespace fs = std::filesystem;
    const fs::path dir = folder_.path();
    const auto certificate = ca_->issue_server("dovecot-server");
    const auto [uid, gid] = dovecot_user();

    fs::create_directories(dir / "mail");
    if (::chown((dir / "mail").c_str(), uid, gid) != 0)
        throw std::runtime_error("dovecot harness: cannot hand the mail folder to dovecot");

    std::string passwd;
    for (const auto& user : users) passwd += user.login + ":{PLAIN}" + user.password + "::::::\n";
    write_text_file(dir / "users", passwd);

    port_ = free_loopback_port();
    std::string config;
    config += "protocols = imap\n";
    config += "listen = 127.0.0.1\n";
    config += "base_dir = " + (dir / "run").string() + "\n";
    config += "state_dir = " + (dir / "state").string() + "\n";
    config += "log_path = " + (dir / "dovecot.log").string() + "\n";
    config += "ssl = required\n";
    config += "ssl_cert = <" + certificate.cert_file.string() + "\n";
    config += "ssl_key = <" + certificate.key_file.string() + "\n";
    config += "ssl_dh = </usr/share/dovecot/dh.pem\n";
    config += "default_login_user = dovenull\n";
    config += "default_internal_user = dovecot\n";
    config += "first_valid_uid = 1\n";
    config += "auth_failure_delay = 0\n";
    config += "auth_mechanisms = plain login\n";
    config += "mail_location = maildir:" + (dir / "mail").string() + "/%u\n";
    config += "passdb {\n  driver = passwd-file\n  args = " + (dir / "users").string() + "\n}\n";
    config += "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=" + (dir / "mail").string() +
              "/%u\n}\n";
    // One long-lived login process for all connections: tests open many short sessions.
    config += "service imap-login {\n  chroot =\n  service_count = 0\n  process_min_avail = 1\n";
    config += "  inet_listener imap {\n    port = 0\n  }\n";
    config += "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " + std::to_string(port_) +
              "\n    ssl = yes\n  }\n}\n";
    config += "service anvil {\n  chroot =\n}\n";
    config += extra_config;
    write_text_file(dir / "dovecot.conf", config);
}

void DovecotServer::wait_until_listening() {
    const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < give_up) {
        if (accepts_connections(port_)) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("dovecot did not start:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    throw std::runtime_error("dovecot did not listen within 20 s:\n" + log());
}

}  // namespace vrk::test
