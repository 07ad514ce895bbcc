/*
 * Packs the arguments of the assistant's command into one request and awaits run_assistant_groups
 * for the answer. The routine that asks the assistant is handed in as a callable, so this body is
 * where app/models and app/assistant meet.
 */
#include "app/commands/assistant_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/assistant/assistant_run.hpp"
#include "app/models/assistant_groups.hpp"

namespace vrk::commands {
namespace {

boost::asio::awaitable<Result<agent::AgentAnswer>> agent_run(shell::AppHandle& app, shell::AppState& state,
                                                             std::string request_id, std::string prompt,
                                                             std::optional<models::AssistantHistory> history,
                                                             std::optional<std::vector<std::string>> accounts) {
    // The values are matched by position. request_id and prompt are both strings, so swapping them
    // would still compile. An absent history or account list goes on as an empty optional.
    models::AssistantRequest request{std::move(request_id), std::move(prompt), std::move(history), std::move(accounts)};
    // Named first: GCC 12 may destroy a temporary argument of a coroutine twice.
    models::AskAssistant ask = assistant::ask_assistant;
    co_return co_await models::run_assistant_groups(app, state, std::move(request), std::move(ask));
}

}  // namespace

void register_assistant_commands(CommandTable& table) {
    table.async<"agent_run", "requestId", "prompt", "history", "accounts">(agent_run);
}

}  // namespace vrk::commands
