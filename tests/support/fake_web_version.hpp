// The organisation's web version for tests, as far as the desktop application
// talks to it: its service answers "/v1/admin/config" with the web version's
// address, and its API brokers a Yandex sign-in ("yandex/app/start", the
// browser's round trip through Yandex back to the loopback listener with a
// one-time key, "yandex/app/finish") and renews the tokens
// ("yandex/app/refresh", rotating the refresh token). HTTPS on 127.0.0.1 with
// a certificate of its own test CA for the names it is reached by.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/support/web_responder.hpp"

namespace vrk::test {

class FakeWebVersion {
public:
    // Presents a certificate for `hosts`; trust its ca_pem() to reach it.
    explicit FakeWebVersion(std::vector<std::string> hosts = {"org.example.org", "web.example.org"});
    ~FakeWebVersion();
    FakeWebVersion(const FakeWebVersion&) = delete;
    FakeWebVersion& operator=(const FakeWebVersion&) = delete;

    std::uint16_t port() const { return server_->port(); }
    const std::string& ca_pem() const { return ca_.ca_pem(); }

    // What the service names as its web version (default "https://web.example.org").
    void set_web_address(std::string address);
    // The mailbox the user signs in to at Yandex (default "anna@yandex.ru").
    void set_mailbox(std::string address);
    // The refresh token the web version currently honours.
    void set_refresh_token(std::string token);
    // Whether the user refuses at Yandex (the return then carries "error").
    void refuse_consent(bool refuse);

    // The browser: follows the start's Yandex address to the web version's
    // return to the loopback listener, on a thread of its own, as a browser
    // window the application opened does.
    void open_in_browser(const std::string& url);

    std::vector<SeenRequest> requests() const { return server_->requests(); }
    // The API requests (path after "/api/") in order.
    std::vector<std::string> api_calls() const;
    // The bodies sent to one API path, in order.
    std::vector<std::string> bodies_of(const std::string& path) const;

private:
    struct SignIn {
        std::uint16_t port = 0;
        std::string state;
        std::string key;
    };

    CannedAnswer start(const SeenRequest& request);
    CannedAnswer finish(const SeenRequest& request);
    CannedAnswer refresh(const SeenRequest& request);
    void browse(std::string url);

    TempDir folder_;
    TestCa ca_;
    std::unique_ptr<WebResponder> server_;
    mutable std::mutex mu_;
    std::string web_address_ = "https://web.example.org";
    std::string mailbox_ = "anna@yandex.ru";
    std::string refresh_token_ = "refresh-1";
    bool refuse_ = false;
    int issued_ = 0;
    std::map<std::string, SignIn> sign_ins_;
    std::vector<std::thread> browsers_;
};

}  // namespace vrk::test
