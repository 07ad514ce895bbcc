#include "app/assistant/assistant_tools.hpp"

#include "app/assistant/mail_tools.hpp"
#include "app/assistant/planner_tools.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::assistant {

namespace asio = boost::asio;

asio::awaitable<Result<ToolOutput>> run_assistant_tool(shell::Runtime& runtime, shell::AppState& state,
                                                       std::string tool, json::Value args, ToolLetters& letters,
                                                       mail::AccountSelection accounts) {
    // An empty choice of mailboxes is every mailbox.
    if (accounts && accounts->empty()) accounts.reset();
    if (tool == "search_mail") co_return co_await search_mail_tool(runtime, state, args, letters, accounts);
    if (tool == "read_thread") co_return co_await read_thread_tool(runtime, state, args, letters, accounts);
    const ToolContext context{runtime, state, args, letters, accounts, time::unix_seconds_now()};
    if (tool == "my_commitments") co_return co_await my_commitments_tool(context);
    if (tool == "list_tasks") co_return co_await list_tasks_tool(context);
    if (tool == "list_scheduled") co_return co_await list_scheduled_tool(context);
    if (tool == "list_events") co_return co_await list_events_tool(context);
    if (tool == "brief") co_return co_await brief_tool(context);
    if (tool == "find_contact") co_return co_await find_contact_tool(context);
    co_return CoreError::other("нет такого инструмента: " + tool);
}

asio::awaitable<ToolOutput> run_tool_as_text(shell::Runtime& runtime, shell::AppState& state, std::string tool,
                                             json::Value args, ToolLetters& letters, mail::AccountSelection accounts) {
    auto done = co_await run_assistant_tool(runtime, state, std::move(tool), std::move(args), letters, std::move(accounts));
    if (done) co_return std::move(*done);
    const auto error = done.error().text();
    co_return ToolOutput{"Ошибка инструмента: " + error, "ошибка: " + error};
}

}  // namespace vrk::assistant
