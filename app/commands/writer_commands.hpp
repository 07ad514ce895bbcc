// The streaming letter writer: summaries, letters, rewrites, signatures and
// plans written by the mailbox's model and streamed to the page as
// "ask-event" pieces, the whole answer coming back as the command's result.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_writer_commands(CommandTable& table);

}  // namespace vrk::commands
