// One HTTP exchange through libcurl for the lookups of mail transport (DNS
// over HTTPS, the chat service's well-known document, mail autoconfig
// documents, an organisation's mail settings and web version): a GET, or a
// POST of a JSON body. Only https, verified against our own trust roots;
// a GET follows redirects only to https, a POST follows none. It knows
// nothing of what the answers mean.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vrk::dns {

// How the lookups reach the web. The defaults are the program's; tests route
// names to loopback servers and may allow plain http to loopback hosts.
struct WebAccess {
    // curl "connect to" rules, "HOST:PORT:CONNECT-HOST:CONNECT-PORT": the URL,
    // its certificate check and its Host header stay those of HOST.
    std::vector<std::string> connect_to;
    // Test-only: http:// URLs (and service addresses) naming 127.0.0.1, ::1 or
    // localhost are accepted. The program never sets it.
    bool allow_loopback_http = false;
};

struct WebAnswer {
    long status = 0;
    std::string body;
};

// The answer to GET `url` with the extra header lines, or nothing when the
// request could not be made, failed, took longer than `timeout` in all, or
// its body exceeded the size lookups ever need. Any status is an answer.
// Blocking: run it off the asynchronous workers.
std::optional<WebAnswer> web_get(const std::string& url, const std::vector<std::string>& headers,
                                 std::chrono::milliseconds timeout, const WebAccess& access);

// The answer to POST `url` with `json_body` ("Content-Type: application/json")
// and the extra header lines, or the transport's text of why none came: the
// address refused, no connection, the time limit passed, a body larger than
// lookups ever need. Any status is an answer. Redirects are not followed, so
// a body carrying a secret never travels on. Blocking.
std::variant<WebAnswer, std::string> web_post_json(const std::string& url, const std::vector<std::string>& headers,
                                                   std::string_view json_body, std::chrono::milliseconds timeout,
                                                   const WebAccess& access);

// Whether `url` may be fetched, or used as a service's base address: https://
// always, http:// only to a loopback host and only when `access` allows it.
bool is_acceptable_url(std::string_view url, const WebAccess& access);

}  // namespace vrk::dns
