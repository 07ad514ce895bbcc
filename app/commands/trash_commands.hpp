// The commands of the application's own trash (tasks, drafts, signatures,
// minutes, meetings and dossier cards deleted here): listing it, deleting items
// for good and bringing one back. Each body calls one core/trash operation; a
// restored meeting is also sent to its mailbox's calendar again.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_trash_commands(CommandTable& table);

}  // namespace vrk::commands
