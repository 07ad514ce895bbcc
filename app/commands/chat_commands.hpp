// The chat commands on where each mailbox's chats stand and on connecting
// them: status, connect, disconnect, the service address and the login code.
// The bodies call app/chats.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_chat_commands(CommandTable& table);

}  // namespace vrk::commands
