/*
 * Prepares what a chat request sends and tidies the text that comes back, in functions that share
 * no state. The base address is cleaned so that a path such as "/chat/completions" can be appended
 * to it.
 */
#include "core/gateway/openai/chat_body.hpp"

#include <cmath>

#include "core/text/unicode.hpp"

namespace vrk::gateway::openai {
namespace {

constexpr std::string_view kRouterSite = "https://openrouter.ai";
constexpr std::string_view kRouterSiteWww = "https://www.openrouter.ai";
constexpr std::string_view kRouterApi = "https://openrouter.ai/api/v1";

// Reasoning models spend tokens thinking before they answer.
constexpr std::uint32_t kReasoningTokens = 8000;

void drop_suffix(std::string& s, std::string_view suffix) {
    if (s.ends_with(suffix)) s.resize(s.size() - suffix.size());
}

}  // namespace

std::string normalize_base_url(std::string_view entered) {
    std::string url(text::trim(entered));
    while (url.ends_with('/')) url.pop_back();
    // The longer ending goes first: dropping "/completions" from ".../v1/chat/completions"
    // beforehand would leave ".../v1/chat".
    drop_suffix(url, "/chat/completions");
    drop_suffix(url, "/completions");
    drop_suffix(url, "/messages");
    // Only an exact match is replaced; a longer path on the same site stays as entered.
    for (std::string_view site : {kRouterSite, kRouterSiteWww})
        if (url == site || url == std::string(site) + "/v1") return std::string(kRouterApi);
    return url;
}

json::Value chat_request_body(const std::string& model, const ChatRequest& request, bool stream, bool reasoning) {
    json::Value body = json::Value::object();
    body["model"] = model;
    body["messages"] = Msg::to_value(request.messages);
    // Held in 64 bits so that the addition cannot wrap a large 32-bit count. The default with
    // reasoning gives 1024 + 8000 = 9024.
    std::uint64_t max_tokens = request.max_tokens.value_or(kDefaultMaxTokens);
    if (reasoning && !request.fast) max_tokens += kReasoningTokens;
    body["max_tokens"] = max_tokens;
    const double temperature = request.temperature.value_or(kDefaultTemperature);
    // JSON has no form for NaN or infinity, so such a temperature goes out as null.
    body["temperature"] = std::isfinite(temperature) ? json::Value(temperature) : json::Value(nullptr);
    if (reasoning && request.fast) body["thinking"] = {{"type", "disabled"}};
    if (stream) body["stream"] = true;
    return body;
}

std::string strip_think(std::string_view text) {
    const auto marker = text.rfind("</think>");
    if (marker == std::string_view::npos) return std::string(text);
    // 8 is the length of "</think>".
    return std::string(text::trim_start(text.substr(marker + 8)));
}

}  // namespace vrk::gateway::openai
