// The document commands: comparing two versions of a word-processing
// document, planning edits to one and writing them in as tracked changes, the
// parties' obligations in one, and handing a document the page holds to the
// desktop. Each body decodes its arguments and calls one app/documents
// operation.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_document_commands(CommandTable& table);

}  // namespace vrk::commands
