// The commands that reach past the store into a letter's raw source: opening
// or saving one of its attachments, and loading a partly stored letter whole.
// The bodies call app/letters/letter_opening.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_attachment_commands(CommandTable& table);

}  // namespace vrk::commands
