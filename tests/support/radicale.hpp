// A real Radicale CalDAV server for tests: plain HTTP on a free loopback port,
// users from an htpasswd file with plain passwords, each user allowed only
// their own collections, storage in a temp folder. The constructor starts it
// and waits until it accepts connections; the destructor stops it and
// removes everything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/server_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace vrk::test {

class RadicaleServer {
  public:
    struct User {
        std::string login;
        std::string password;  // any bytes but ':' and line ends
    };

    // Throws std::runtime_error (with Radicale's log) when the server does not come up.
    explicit RadicaleServer(std::vector<User> users);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string url() const;
    // Radicale's own log so far, for the message of a failing test.
    std::string log() const;

    void stop();

  private:
    void write_config(const std::vector<User>& users);

    TempDir folder_;
    std::uint16_t port_ = 0;
    ServerProcess process_;
};

}  // namespace vrk::test
