// The assistant's tools over what the user owes and plans: commitments, tasks,
// letters waiting to be sent, meetings, the brief of what matters now, and a
// contact with its dossier. Each reads the store for the chosen mailboxes and
// gives compact JSON; the dispatch by name is assistant_tools.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/assistant/assistant_tools.hpp"

namespace vrk::assistant {

// What every tool here is called with; `now` is the run's clock in Unix seconds.
struct ToolContext {
    shell::Runtime& runtime;
    shell::AppState& state;
    const json::Value& args;
    ToolLetters& letters;
    const mail::AccountSelection& accounts;
    std::int64_t now;
};

boost::asio::awaitable<Result<ToolOutput>> my_commitments_tool(ToolContext c);
boost::asio::awaitable<Result<ToolOutput>> list_tasks_tool(ToolContext c);
boost::asio::awaitable<Result<ToolOutput>> list_scheduled_tool(ToolContext c);
boost::asio::awaitable<Result<ToolOutput>> list_events_tool(ToolContext c);
boost::asio::awaitable<Result<ToolOutput>> brief_tool(ToolContext c);
boost::asio::awaitable<Result<ToolOutput>> find_contact_tool(ToolContext c);

}  // namespace vrk::assistant
