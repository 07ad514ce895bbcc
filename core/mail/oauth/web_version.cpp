/*
 * Sends JSON requests to the web version and finds its address by probing candidate services, both
 * through the dns transport, whose outcome is either an error text or an answer. A request turns
 * each failure into an error for the caller, while the search takes a failure as a reason to try
 * the next candidate.
 */
#include "core/mail/oauth/web_version.hpp"

#include <set>
#include <variant>

#include "core/json/writer.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

std::string_view without_trailing_slashes(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    return url;
}

}  // namespace

Result<json::Value> web_version_request(std::string_view base, std::string_view path, const json::Value& body,
                                        const WebVersionAccess& access) {
    // `path` must come without a leading slash, since one is added here and only the base has its
    // slashes removed.
    const std::string url = std::string(without_trailing_slashes(base)) + "/api/" + std::string(path);
    auto outcome = dns::web_post_json(url, {"x-vorna: 1"}, json::to_json_text(body), access.request_limit, access.web);
    if (auto* failure = std::get_if<std::string>(&outcome))
        return CoreError::auth("веб-версия «Ворны» недоступна: " + *failure);
    const auto& answer = std::get<dns::WebAnswer>(outcome);
    auto parsed = json::parse_strict(answer.body);
    // A body that does not parse becomes null rather than an error, so the status alone decides
    // success; a caller has to check the shape of what it gets.
    json::Value value = parsed ? std::move(*parsed) : json::Value();
    if (answer.status >= 200 && answer.status <= 299) return value;
    if (value.is_object()) {
        const auto error = value.find("error");
        if (error != value.end() && error->is_string()) return CoreError::auth(error->get<std::string>());
    }
    return CoreError::auth("веб-версия «Ворны» отказала");
}

std::optional<std::string> find_web_version(const std::vector<std::string>& candidates,
                                            const WebVersionAccess& access) {
    std::set<std::string> probed;
    for (const auto& candidate : candidates) {
        const std::string base(without_trailing_slashes(text::trim(candidate)));
        // Compared after trimming, so the same address with and without a final slash is probed
        // once; a repeat could cost another whole probe limit.
        if (base.empty() || !probed.insert(base).second) continue;
        auto outcome = dns::web_post_json(base + "/v1/admin/config", {}, "{}", access.probe_limit, access.web);
        const auto* answer = std::get_if<dns::WebAnswer>(&outcome);
        if (!answer) continue;
        // The status is not looked at: the service may describe itself in any answer.
        auto value = json::parse_strict(answer->body);
        if (!value || !value->is_object()) continue;
        const auto web = value->find("web");
        if (web == value->end() || !web->is_string()) continue;
        const std::string_view address = without_trailing_slashes(web->get_ref<const std::string&>());
        // This address comes from a service's answer, so it is checked before anything is sent to
        // it.
        if (!dns::is_acceptable_url(address, access.web)) continue;
        // Copied because `address` only views the text inside `value`, which ends with this
        // iteration.
        return std::string(address);
    }
    return std::nullopt;
}

}  // namespace vrk::mail
