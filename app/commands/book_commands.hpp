// The address-book commands: linking a mailbox to a CardDAV book or a vCard
// file, unlinking it, syncing now, listing the links and switching a book into
// its mailbox's dossier. The work is app/book's.
#pragma once

#include "app/commands/command_table.hpp"

namespace vrk::commands {

void register_book_commands(CommandTable& table);

}  // namespace vrk::commands
