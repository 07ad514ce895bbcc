// A certificate authority made on the spot for tests, and the server
// certificates it signs, written as PEM files into a folder. TLS peers in tests
// present its chain; only a test that calls net::add_test_trust_anchor trusts it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vrk::test {

struct ServerCertificate {
    std::filesystem::path cert_file;  // the server's certificate, then the CA's
    std::filesystem::path key_file;
    std::string cert_pem;
    std::string key_pem;
};

class TestCa {
public:
    // Makes a new CA (EC P-256 key, valid from a day ago for ten years) and
    // writes "<stem>.ca.pem" into the folder. Throws on any OpenSSL failure.
    TestCa(std::filesystem::path folder, std::string common_name = "Vorna Test CA", std::string stem = "test");
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& ca_pem() const { return ca_pem_; }
    const std::filesystem::path& ca_file() const { return ca_file_; }

    // Signs a server certificate for the names: IP addresses become IP entries,
    // anything else DNS entries; writes "<stem>.pem" and "<stem>.key".
    ServerCertificate issue_server(const std::string& stem,
                                   const std::vector<std::string>& names = {"localhost", "127.0.0.1"}) const;

private:
    struct Keys;
    std::filesystem::path folder_;
    std::filesystem::path ca_file_;
    std::string ca_pem_;
    Keys* keys_;
};

}  // namespace vrk::test
