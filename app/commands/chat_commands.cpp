#include "app/commands/chat_commands.hpp"

#include <vector>

#include "app/chats/chat_state.hpp"
#include "core/persons/directory_summary.hpp"

namespace vrk::commands {
namespace {

// The mailbox list is read before the chat state's locks are taken: the store
// lock is never held together with them.
std::vector<chats::ChatBoxStatus> chat_status(shell::AppState& state, chats::ChatState& cs) {
    return cs.statuses(chats::chat_mailboxes(state.store()));
}

// The directory as stored: readable with no chats connected. Both run as jobs
// on the blocking pool.
Result<std::vector<persons::DirectoryColleague>> directory_people(shell::AppState& state) {
    return persons::directory_colleagues(state.store());
}
Result<persons::DirectorySummary> directory_info(shell::AppState& state) {
    return persons::directory_summary(state.store());
}

}  // namespace

void register_chat_commands(CommandTable& table) {
    table.async<"chat_status">(chat_status);
    table.async<"directory_people">(directory_people);
    table.async<"directory_info">(directory_info);
}

}  // namespace vrk::commands
