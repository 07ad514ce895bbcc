// A loopback HTTP server that plays an OAuth provider's token check for
// Dovecot's oauth2 passdb: GET <path>?access_token=<token> answers 200 with
// {"email": <user>} for a token it knows and 401 otherwise. Runs on a thread of
// its own, because Dovecot asks it while the test's own loop waits on IMAP.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace vrk::test {

class TokenCheckServer {
public:
    // token → the user it belongs to
    explicit TokenCheckServer(std::map<std::string, std::string> tokens);
    ~TokenCheckServer();
    TokenCheckServer(const TokenCheckServer&) = delete;
    TokenCheckServer& operator=(const TokenCheckServer&) = delete;

    // "http://127.0.0.1:<port>/tokeninfo?access_token=", the tokeninfo_url Dovecot appends the token to.
    std::string tokeninfo_url() const;
    int checks() const { return checks_.load(); }

private:
    void serve();
    std::string answer(const std::string& request);

    std::map<std::string, std::string> tokens_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> checks_{0};
    std::thread thread_;
};

}  // namespace vrk::test
