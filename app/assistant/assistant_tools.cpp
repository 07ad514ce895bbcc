/*
 * Maps a tool name to the coroutine that serves it and passes its result on. run_tool_as_text
 * wraps run_assistant_tool and turns an error into ordinary output, so that the model can read it
 * and go on.
 */
#include "app/assistant/assistant_tools.hpp"

#include "app/assistant/mail_tools.hpp"

namespace vrk::assistant {

namespace asio = boost::asio;

asio::awaitable<Result<ToolOutput>> run_assistant_tool(shell::Runtime& runtime, shell::AppState& state,
                                                       std::string tool, json::Value args, ToolLetters& letters,
                                                       mail::AccountSelection accounts) {
    // An empty choice of mailboxes is every mailbox.
    if (accounts && accounts->empty()) accounts.reset();
    // The tools take args and accounts by reference; both live in this coroutine's frame, which
    // stays until the awaited tool is done.
    if (tool == "search_mail") co_return co_await search_mail_tool(runtime, state, args, letters, accounts);
    if (tool == "read_thread") co_return co_await read_thread_tool(runtime, state, args, letters, accounts);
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
