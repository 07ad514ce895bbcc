// The chat commands on the messages of a room: reading pages of the chat
// cache, read marks and typing, edits, deletions and reactions, media and
// files. The bodies call app/chats.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_chat_message_commands(CommandTable& table);

}  // namespace vrk::commands
