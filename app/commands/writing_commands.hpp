// The commands of what the user writes before it is sent: drafts, the
// send-later queue, signatures and each mailbox's sender name. Bodies that are
// not coroutines run on the blocking pool, each doing its store work there.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_writing_commands(CommandTable& table);

}  // namespace vrk::commands
