#include "app/commands/chat_commands.hpp"

#include <vector>

#include "app/chats/chat_state.hpp"

namespace vrk::commands {
namespace {

// The mailbox list is read before the chat state's locks are taken: the store
// lock is never held together with them.
std::vector<chats::ChatBoxStatus> chat_status(shell::AppState& state, chats::ChatState& cs) {
    return cs.statuses(chats::chat_mailboxes(state.store()));
}

}  // namespace

void register_chat_commands(CommandTable& table) { table.async<"chat_status">(chat_status); }

}  // namespace vrk::commands
