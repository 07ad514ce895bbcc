// The chat commands that send into rooms and change them: texts and mail
// cards, direct chats and groups, invitations, members and names, and the
// chat user's requests to the organisation's service. The bodies call
// app/chats and the chat client.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_chat_room_commands(CommandTable& table);

}  // namespace vrk::commands
