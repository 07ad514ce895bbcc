// One run of the tool-using assistant for mailboxes that one model serves: the
// conversation with the model step by step, the tools each step asks for, an
// "agent-step" event for every tool run, and the final answer with its cards.
// Splitting a request among models is app/models/assistant_groups; the tools
// are assistant_tools.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/models/assistant_groups.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/agent/agent_answer.hpp"
#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"

namespace vrk::assistant {

// Eight steps are enough for the usual one to three tools and a few retries of
// a confused model, and bound what one request may cost.
inline constexpr int kModelCalls = 8;
inline constexpr std::size_t kToolsPerReply = 3;
inline constexpr std::size_t kHistoryPairs = 6;
inline constexpr std::size_t kAnswerLetters = 12;
inline constexpr std::uint32_t kAnswerTokens = 4000;
inline constexpr float kTemperature = 0.2f;
// Attachment texts beyond this many characters would crowd out the thread.
inline constexpr std::size_t kAttachmentChars = 30'000;

// Fails with the store's error when the identity or the mailboxes cannot be
// read, and with the model's error when a call fails; tools never fail it.
boost::asio::awaitable<Result<agent::AgentAnswer>> ask_assistant(
    shell::AppHandle app, shell::AppState& state, std::string request_id, std::string prompt,
    std::optional<models::AssistantHistory> history, std::optional<std::vector<std::string>> accounts,
    gateway::LlmGatewayHandle gateway);

}  // namespace vrk::assistant
