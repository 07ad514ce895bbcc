/*
 * Turns one request URI into a complete answer. The URI becomes a decoded path, the path a list of
 * keys, and the first key the table can deliver supplies the body. HTML bodies are then repaired
 * and given a policy before the headers are built, because both the policy and the content type
 * are worked out from the final text.
 */
#include "app/window/asset_answer.hpp"

#include <spdlog/spdlog.h>

#include <memory>

#include "app/window/asset_path.hpp"
#include "app/window/content_type.hpp"
#include "core/text/unicode.hpp"

namespace vrk::window {

// Names are compared exactly, including case, and the first match wins. The view points into this
// answer's headers, so it must not outlive them.
std::string_view AssetAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

AssetAnswer answer_asset_request(const AssetSite& site, std::string_view uri) {
    AssetAnswer answer;
    const std::string path = decoded_path(request_path(uri, site.origin));

    std::string found_key;
    for (const auto& attempt : key_attempts(path)) {
        if (!attempt.fallback_line.empty()) spdlog::debug("{}", attempt.fallback_line);
        // An entry that does not decompress also comes back null, so the search moves on to the
        // next fallback just as for a missing key.
        if ((answer.body = site.table->get(attempt.key))) {
            found_key = attempt.key;
            break;
        }
    }
    if (!answer.body) {
        std::string text = "asset not found: " + path;
        spdlog::error("{}", text);
        answer.status = 500;
        answer.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(site.origin)}};
        answer.body = std::make_shared<const std::string>(std::move(text));
        return answer;
    }

    std::string policy;
    if (found_key.ends_with(".html")) {
        // The repair works on a copy, since the table may share the stored bytes with other
        // requests.
        std::string page = text::repair_utf8(*answer.body);
        // This must come before the page is moved into the body below, which leaves the local
        // string without its text.
        if (!site.policy.empty()) policy = adapt_policy(site.policy, site.global_hashes, page);
        answer.body = std::make_shared<const std::string>(std::move(page));
    }
    answer.headers.emplace_back("Content-Type", std::string(content_type_for(path, *answer.body)));
    answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(site.origin));
    if (!policy.empty()) answer.headers.emplace_back("Content-Security-Policy", std::move(policy));
    return answer;
}

}  // namespace vrk::window
