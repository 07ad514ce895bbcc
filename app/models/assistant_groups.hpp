// The assistant over the selected mailboxes when different models serve them:
// the mailboxes sorted into groups that share a model, one assistant run per
// group with that group's model and mailboxes only, and the answers joined,
// each under a heading that names its group. With one group the assistant runs
// once and its answer passes unchanged. The assistant's own work (its tools and
// its conversation with the model) is not here: it comes in as `AskAssistant`.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/agent/agent_answer.hpp"
#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"

namespace vrk::models {

// The earlier exchanges of the conversation, oldest first: (question, answer).
using AssistantHistory = std::vector<std::pair<std::string, std::string>>;

// One run of the tool-using assistant with the given model over the given
// mailboxes (none: all of them); the request id names the run's step events.
using AskAssistant = std::function<boost::asio::awaitable<Result<agent::AgentAnswer>>(
    shell::AppHandle app, shell::AppState& state, std::string request_id, std::string prompt,
    std::optional<AssistantHistory> history, std::optional<std::vector<std::string>> accounts,
    gateway::LlmGatewayHandle gateway)>;

struct AssistantRequest {
    std::string request_id;
    std::string prompt;
    std::optional<AssistantHistory> history;
    std::optional<std::vector<std::string>> accounts;  // absent or empty: every mailbox
};

// Fails with the store's error when the mailboxes cannot be read; with at most
// one group, with the model choice's or the assistant's error unchanged; with
// several, only when every group failed, with the first group's error.
boost::asio::awaitable<Result<agent::AgentAnswer>> run_assistant_groups(shell::AppHandle app, shell::AppState& state,
                                                                         AssistantRequest request,
                                                                         AskAssistant ask_assistant);

}  // namespace vrk::models
