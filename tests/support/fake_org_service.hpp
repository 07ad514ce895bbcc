// The organisation's service API as a loopback fake for tests, installed on a
// ScriptedHttps server: "/v1/info", "/v1/start" and "/v1/finish" (a login
// code mailed, here only remembered), "/v1/box-proof" (the mailbox's password
// or OAuth token), "/v1/ensure" and the authorised paths, which check the
// bearer token as the real service does. A test may make any path fail with a
// reply of its own.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scripted_https.hpp"

namespace vrk::test {

struct FakeOrganisation {
    std::string homeserver = "https://matrix.corp.ru";
    std::string server_name = "corp.ru";
    std::vector<std::string> internal_domains = {"corp.ru"};
    std::string org = "Корпорация";
    std::string mailbox_password = "пароль-ящика";
    std::string mailbox_oauth = "oauth-ящика";
    std::string code = "123456";            // the code the letter carries
    std::optional<std::string> dev_code;    // handed out directly when set
    std::string chat_access_token = "chat-access-1";
    std::string org_token = "org-token-1";
};

class FakeOrgService {
public:
    explicit FakeOrgService(ScriptedHttps& server, FakeOrganisation organisation = {});

    // Every later request to base + "/v1/" + path gets `reply` instead.
    void fail(const std::string& path, FakeReply reply);

    // The chat user id the service gives an address: "@local=domain:server".
    std::string user_id_of(const std::string& email) const;

private:
    FakeReply answer(const std::string& path, const FakeRequest& request);

    ScriptedHttps& server_;
    FakeOrganisation organisation_;
    mutable std::mutex mu_;
    std::map<std::string, FakeReply> failing_;
    std::map<std::string, std::string> started_;  // request id → address
};

}  // namespace vrk::test
