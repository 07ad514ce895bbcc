// The assistant's two tools over letters: `search_mail` finds letters by their
// words (there is no index by meaning yet, so the words are all it has) and
// `read_thread` gives the model a whole conversation. The dispatch by name and
// the failure texts are assistant_tools.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/assistant/assistant_tools.hpp"

namespace vrk::assistant {

boost::asio::awaitable<Result<ToolOutput>> search_mail_tool(shell::Runtime& runtime, shell::AppState& state,
                                                            const json::Value& args, ToolLetters& letters,
                                                            const mail::AccountSelection& accounts);

boost::asio::awaitable<Result<ToolOutput>> read_thread_tool(shell::Runtime& runtime, shell::AppState& state,
                                                            const json::Value& args, ToolLetters& letters,
                                                            const mail::AccountSelection& accounts);

}  // namespace vrk::assistant
