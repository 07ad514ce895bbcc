/*
 * Answers the organisation's POST routes from a fixed FakeOrganisation and a little memory of
 * started logins. The constructor registers one handler per path, and each handler leads to
 * answer(), which checks scripted failures first, then the JSON body, then the path's own rule. A
 * login runs "start", which remembers the address under a request id, then "finish", which needs
 * that id; "box-proof" reaches the same result in one request. The remaining paths, "info" aside,
 * depend on the bearer token. One mutex guards the failures and the started logins.
 */
#include "tests/support/fake_org_service.hpp"

#include <algorithm>

#include "tests/support/llm_replies.hpp"

namespace vrk::test {
namespace {

using json = nlohmann::json;

// What the service reaches with a chat session's token and with an
// organisation token.
const std::vector<std::string> kChatPaths = {
    "presence",        "presence/ping", "call-live",       "directory",        "identity/link",    "identity/unlink",
    "identity/lookup", "meetings/meta", "meetings/cancel", "meetings/by-link", "meetings/onetime",
};
// "directory" stands in both lists, so either token opens it; a path in one list only refuses the
// other token.
const std::vector<std::string> kOrgPaths = {
    "busy",         "report",       "chat-jwt",      "directory",      "notify/send",
    "admin/ticket", "busy/publish", "notify/status", "notify/tg/link", "notify/tg/unlink",
};

FakeReply refusal(int status, const std::string& message) { return json_reply(status, {{"message", message}}); }

// A missing key and a non-string value both give an empty string, so a code sent as the number
// 123456 does not match "123456".
std::string text_of(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The handlers capture `this`, so the object must outlive their use by the server.
FakeOrgService::FakeOrgService(ScriptedHttps& server, FakeOrganisation organisation)
    : server_(server), organisation_(std::move(organisation)) {
    std::vector<std::string> paths = {"info", "start", "finish", "box-proof", "ensure"};
    // Skips paths already listed, so "directory", present in both lists, is registered once.
    for (const auto* list : {&kChatPaths, &kOrgPaths})
        for (const auto& path : *list)
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    for (const auto& path : paths)
        server_.script_with("POST /v1/" + path, [this, path](const FakeRequest& r) { return answer(path, r); });
}

// The reply goes out before the body or token is looked at. It stays for the object's lifetime; a
// second call for the same path replaces it.
void FakeOrgService::fail(const std::string& path, FakeReply reply) {
    std::lock_guard lock(mu_);
    failing_[path] = std::move(reply);
    // A path the service does not know still answers as the test asks.
    server_.script_with("POST /v1/" + path, [this, path](const FakeRequest& r) { return answer(path, r); });
}

std::string FakeOrgService::user_id_of(const std::string& email) const {
    const auto at = email.rfind('@');
    return "@" + email.substr(0, at) + "=" + email.substr(at + 1) + ":" + organisation_.server_name;
}

FakeReply FakeOrgService::answer(const std::string& path, const FakeRequest& request) {
    std::lock_guard lock(mu_);
    if (auto it = failing_.find(path); it != failing_.end()) return it->second;
    // With exceptions turned off, malformed JSON parses to a discarded value, which is not an
    // object and so ends in the 400 below.
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(400, "тело запроса не JSON-объект");
    const FakeOrganisation& o = organisation_;
    const std::string email = text_of(body, "email");
    const bool known_address = email.find('@') != std::string::npos;

    if (path == "info") {
        return json_reply(200, {{"homeserver", o.homeserver},
                                {"server_name", o.server_name},
                                {"internal_domains", o.internal_domains},
                                {"access", known_address ? "space" : "none"},
                                {"org", o.org},
                                {"future_key", "ignored by clients"}});
    }
    if (path == "start") {
        if (!known_address) return refusal(400, "не указан адрес");
        // Entries are never erased, so size plus one gives a fresh id each time: "r-1", then
        // "r-2", even for a repeated address.
        const std::string id = "r-" + std::to_string(started_.size() + 1);
        started_[id] = email;
        json answer = {{"request_id", id}, {"from", "noreply@" + o.server_name}};
        answer["dev_code"] = o.dev_code ? json(*o.dev_code) : json(nullptr);
        return json_reply(200, answer);
    }
    if (path == "finish" || path == "box-proof") {
        std::string address = email;
        if (path == "finish") {
            auto it = started_.find(text_of(body, "request_id"));
            if (it == started_.end()) return refusal(404, "запрос входа не найден");
            // Either the mailed code or, when set, dev_code is accepted. The request id stays
            // valid after both a wrong code and a successful finish.
            if (text_of(body, "code") != o.code && (!o.dev_code || text_of(body, "code") != *o.dev_code))
                return refusal(403, "код не подходит");
            // The address comes from the remembered start; an "email" in the finish body has no
            // effect.
            address = it->second;
        } else if ((text_of(body, "password").empty() || text_of(body, "password") != o.mailbox_password) &&
                   (text_of(body, "oauth_token").empty() || text_of(body, "oauth_token") != o.mailbox_oauth)) {
            return refusal(403, "почтовый сервер не принял вход в ящик");
        }
        return json_reply(200, {{"jwt", "jwt-for-" + address}, {"user_id", user_id_of(address)}, {"org_token", o.org_token}});
    }

    const std::string bearer = request.header("Authorization");
    const bool chat_session = bearer == "Bearer " + o.chat_access_token;
    const bool org_session = bearer == "Bearer " + o.org_token;
    if (path == "ensure") {
        if (!chat_session) return refusal(401, "нет доступа");
        const std::string domain = email.substr(email.rfind('@') + 1);
        const bool internal = std::find(o.internal_domains.begin(), o.internal_domains.end(), domain) !=
                              o.internal_domains.end();
        return json_reply(200, {{"user_id", user_id_of(email)}, {"internal", internal}});
    }
    const bool chat_path = std::find(kChatPaths.begin(), kChatPaths.end(), path) != kChatPaths.end();
    const bool org_path = std::find(kOrgPaths.begin(), kOrgPaths.end(), path) != kOrgPaths.end();
    // The token must fit the path's list: the chat token on "busy" gets 401, as does a request
    // with neither token.
    if (!(chat_session && chat_path) && !(org_session && org_path)) return refusal(401, "нет доступа");
    if (path == "chat-jwt") return json_reply(200, {{"jwt", "jwt-by-org-token"}});
    // Echoes the path and the parsed body, so a test can check what the client sent.
    return json_reply(200, {{"ok", true}, {"path", path}, {"body", body}});
}

}  // namespace vrk::test
