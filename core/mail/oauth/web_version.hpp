// Talking to the organisation's web version of this application, which
// brokers the Yandex sign-in and the renewal of its tokens: one JSON request
// to its API, and finding its address through the organisation's service.
// Tokens travel both ways, so only https addresses are ever used (http only
// to a loopback host, and only when a test allows it). What the requests
// mean is yandex_app_records.hpp's and the callers'.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dns/web_fetch.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::mail {

struct WebVersionAccess {
    dns::WebAccess web;
    // Each request to the web version, in all.
    std::chrono::milliseconds request_limit{25'000};
    // Each probe of a candidate service, in all.
    std::chrono::milliseconds probe_limit{6'000};
};

// POST of `body` to the base (its trailing "/" removed) + "/api/" + path with
// the header "x-vorna: 1". The 2xx answer's JSON, null when it is not JSON.
// Failures, all of the authorisation kind: "веб-версия «Ворны» недоступна: " +
// the transport's text (an address that is not https among them); for another
// status the answer's "error" text word for word, else "веб-версия «Ворны»
// отказала". Blocking.
Result<json::Value> web_version_request(std::string_view base, std::string_view path, const json::Value& body,
                                        const WebVersionAccess& access = {});

// The web version named by the first candidate service that answers
// "/v1/admin/config" (POST of {}) with an object whose "web" is an address of
// the web version, its trailing "/" removed. Candidates are trimmed, empty
// ones and repeats skipped; a candidate or a "web" address that is not https
// is passed over like one that does not answer. Blocking.
std::optional<std::string> find_web_version(const std::vector<std::string>& candidates,
                                            const WebVersionAccess& access = {});

}  // namespace vrk::mail
