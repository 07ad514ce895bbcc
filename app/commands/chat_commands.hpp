// The chat commands on where each mailbox's chats stand. The bodies read the
// chat state (app/chats); connecting and the chat rooms come with the chat client.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_chat_commands(CommandTable& table);

}  // namespace vrk::commands
