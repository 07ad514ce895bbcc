/*
 * Builds the thinking-related part of a messages request in three steps. A model name first picks
 * a starting mode, a refusal's error text can then move that mode, and the body is built to match
 * whichever mode is current. The functions share no state, so the caller carries the mode from one
 * attempt to the next.
 */
#include "core/gateway/anthropic/thinking.hpp"

#include <array>
#include <cmath>

#include "core/text/unicode.hpp"

namespace vrk::gateway::anthropic {
namespace {

constexpr std::uint32_t kThinkingBudget = 2048;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

ThinkingMode thinking_for_model(bool thinking, std::string_view model) {
    if (!thinking) return ThinkingMode::Off;
    const std::string name = text::to_lower(model);
    // The bare version-4 names are compared whole, because a prefix test would also catch later
    // names such as "claude-opus-4-6", which must fall through to adaptive.
    if (name.starts_with("claude-3") || name == "claude-sonnet-4" || name == "claude-opus-4") return ThinkingMode::Enabled;
    static constexpr std::array<std::string_view, 6> budget_only{"-4-0",       "-4-1",       "-4-5", "-4-20",
                                                                 "opus-4-2", "sonnet-4-2"};
    for (std::string_view part : budget_only)
        if (contains(name, part)) return ThinkingMode::Enabled;
    return ThinkingMode::Adaptive;
}

// Enabled and Adaptive can each lead to the other, so a caller that retries on this result needs
// its own bound on attempts.
std::optional<ThinkingMode> anthropic_thinking_type(std::string_view error_text, ThinkingMode current) {
    if (current == ThinkingMode::Off || !contains(error_text, "thinking")) return std::nullopt;
    if (current == ThinkingMode::Enabled)
        return contains(error_text, "adaptive") ? ThinkingMode::Adaptive : ThinkingMode::Off;
    // An adaptive refusal that names neither field switches thinking off; one that also names
    // "thinking.type.enabled" does so too, as the budget form is then no way out.
    if (!contains(error_text, "thinking.type.adaptive") && !contains(error_text, "output_config")) return ThinkingMode::Off;
    return contains(error_text, "thinking.type.enabled") ? ThinkingMode::Off : ThinkingMode::Enabled;
}

json::Value request_body(const std::string& model, const ChatRequest& request, bool stream, ThinkingMode mode,
                         bool temperature_allowed) {
    json::Value body = json::Value::object();
    body["model"] = model;
    const bool thinking = mode != ThinkingMode::Off;
    // The budget is added on top of the answer's allowance, so a request for 1000 tokens sends
    // 3048 with thinking on.
    body["max_tokens"] = static_cast<std::uint64_t>(request.max_tokens.value_or(kDefaultMaxTokens)) +
                         (thinking ? kThinkingBudget : 0);
    json::Value messages = json::Value::array();
    std::optional<std::string> system;
    for (const auto& m : request.messages) {
        if (m.role == MsgRole::System) {
            system = system ? *system + "\n\n" + m.content : m.content;
            continue;
        }
        messages.push_back({{"role", role_text(m.role)}, {"content", m.content}});
    }
    body["messages"] = std::move(messages);
    if (system) body["system"] = *system;
    if (!thinking && temperature_allowed && request.temperature) {
        // JSON has no form for NaN or infinity, so such a value is sent as null.
        const double t = *request.temperature;
        body["temperature"] = std::isfinite(t) ? json::Value(t) : json::Value(nullptr);
    }
    if (mode == ThinkingMode::Enabled) body["thinking"] = {{"type", "enabled"}, {"budget_tokens", kThinkingBudget}};
    if (mode == ThinkingMode::Adaptive) {
        body["thinking"] = {{"type", "adaptive"}};
        body["output_config"] = {{"effort", "medium"}};
    }
    if (stream) body["stream"] = true;
    return body;
}

}  // namespace vrk::gateway::anthropic
