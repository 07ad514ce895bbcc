// The general tools of the mailbox assistant, reached by name: each reads the
// store for the chosen mailboxes and gives the model one text and the user one
// short Russian line. The tools that the run serves itself (the attachments of
// a thread) and the loop around them are in assistant_run.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"
#include "core/mail/accounts/account_selection.hpp"
#include "core/mail/letters/message_summary.hpp"

namespace vrk::assistant {

struct ToolOutput {
    std::string output;   // for the model: compact JSON, or the thread as text
    std::string summary;  // for the step log, such as "нашлось писем: 3"
    bool operator==(const ToolOutput&) const = default;
};

// The letters a run's tools showed the model, in the order shown.
using ToolLetters = std::vector<mail::MessageSummary>;

// The tool's output, or its error: "нет такого инструмента: {tool}" for an
// unknown name, the store's error as it comes. A failure leaves `letters` as it
// was.
boost::asio::awaitable<Result<ToolOutput>> run_assistant_tool(shell::Runtime& runtime, shell::AppState& state,
                                                              std::string tool, json::Value args,
                                                              ToolLetters& letters, mail::AccountSelection accounts);

// The same, with a failure turned into text for the model ("Ошибка инструмента:
// …") and the summary "ошибка: …"; never fails.
boost::asio::awaitable<ToolOutput> run_tool_as_text(shell::Runtime& runtime, shell::AppState& state, std::string tool,
                                                    json::Value args, ToolLetters& letters,
                                                    mail::AccountSelection accounts);

}  // namespace vrk::assistant
