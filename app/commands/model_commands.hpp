// The model commands: which models serve the mailboxes and the switches that
// change it, the provider list, probes of a provider or an organisation
// model, letter summaries kept for the page, the clearing of what models
// produced, questions about a letter, the facts of a thread (by patterns and
// by the model) and one writing task compared across providers. Each body
// decodes its arguments and calls one app/models or store operation.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_model_commands(CommandTable& table);

}  // namespace vrk::commands
