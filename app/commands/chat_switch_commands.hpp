// The chat list's settings as the settings window reads and switches them:
// the whole list, and the notification and transcription switches. Pins,
// mutes and favourites are the room commands'.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_chat_switch_commands(CommandTable& table);

}  // namespace vrk::commands
