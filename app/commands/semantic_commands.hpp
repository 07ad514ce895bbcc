// The commands of search by meaning: whether it is ready, getting the model
// ready (the download and the index start in app/semantic/), and the search
// itself: the query's vector, then the store's candidates.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_semantic_commands(CommandTable& table);

}  // namespace vrk::commands
