// The shared-mailbox commands: discovering, adding and listing the boxes an
// account reaches, a new folder in a box, and a box's name, style and
// removal. Each body reads its arguments, calls one routine of app/accounts
// or core/mail/shared, sends its events and answers.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_shared_box_commands(CommandTable& table);

}  // namespace vrk::commands
