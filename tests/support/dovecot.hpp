// A real Dovecot IMAP server for tests and benchmarks: TLS from the first byte
// on a free loopback port, a certificate from a test CA of its own, users from
// a passwd-file, maildirs in a temp folder. The constructor starts it and waits
// until it accepts connections; the destructor stops it and removes everything.
// Runs the packaged dovecot as root; its login and internal processes drop to
// the dovenull and dovecot users, and the mail belongs to dovecot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/server_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {

class DovecotServer {
public:
    struct User {
        std::string login;
        std::string password;  // any bytes but ':' and line ends
    };

    // Throws std::runtime_error (with Dovecot's log) when the server does not come up.
    // The certificate names localhost and 127.0.0.1, and the given host names.
    explicit DovecotServer(std::vector<User> users, std::string extra_config = {},
                           std::vector<std::string> certificate_hosts = {});
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The PEM certificate of the CA that signed the server's certificate.
    const std::string& ca_pem() const { return ca_->ca_pem(); }
    const std::filesystem::path& folder() const { return folder_.path(); }
    // Dovecot's own log so far, for the message of a failing test.
    std::string log() const;

    void stop();

private:
    void write_config(const std::vector<User>& users, const std::string& extra_config);

    std::vector<std::string> certificate_names_;
    TempDir folder_;
    std::unique_ptr<TestCa> ca_;
    std::uint16_t port_ = 0;
    ServerProcess process_;
};

}  // namespace vrk::test
