// The assistant's command: one request of the user answered by the tool-using
// assistant over the chosen mailboxes, its steps announced as "agent-step"
// events as they run. The run itself is app/assistant.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_assistant_commands(CommandTable& table);

}  // namespace vrk::commands
