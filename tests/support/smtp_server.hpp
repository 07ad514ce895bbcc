// A real SMTP server for tests and benchmarks: aiosmtpd on a free loopback
// port (tests/transport/smtp_server.py), speaking STARTTLS or TLS from the
// first byte with a test certificate and accepting one login. Every letter it
// takes is written as JSON into the output folder; received() reads them back
// in the order they came. The server is killed by its pid at the end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json/strict_parse.hpp"
#include "tests/support/test_ca.hpp"

namespace vrk::test {

class SmtpServer {
  public:
    // `mode`: "starttls", "tls", "plain" or "starttls-refused"; `extra` are
    // further arguments of the script ("--token", "--exclude" …).
    SmtpServer(const ServerCertificate& cert, const std::filesystem::path& out, std::string mode,
               std::string login, std::string password, std::vector<std::string> extra = {});
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// The letters the server wrote into `out`: {"login","mechanism","from","to","data"} each.
std::vector<json::Value> received_letters(const std::filesystem::path& out);

// A received letter's quoted-printable text as written: soft breaks joined, "=3D" read back as "=".
inline std::string unquoted(std::string text) {
    for (std::size_t at; (at = text.find("=\r\n")) != std::string::npos;) text.erase(at, 3);
    for (std::size_t at; (at = text.find("=3D")) != std::string::npos;) text.replace(at, 3, "=");
    return text;
}

}  // namespace vrk::test
