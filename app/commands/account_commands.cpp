#include "app/commands/account_commands.hpp"

#include <string>

#include "app/accounts/account_sync.hpp"
#include "app/shell/app_state.hpp"

namespace vrk::commands {
namespace {

// Answers at once; the run shows its outcome as the account's last sync and
// error. The id is not checked: a run of an unknown mailbox fails by itself.
boost::asio::awaitable<Status> sync_account(shell::AppHandle& app, shell::AppState& state, std::string account_id) {
    state.sync_requested().insert(account_id);
    accounts::spawn_account_sync(app, std::move(account_id));
    co_return Status{};
}

}  // namespace

void register_account_commands(CommandTable& table) { table.async<"sync_account", "accountId">(sync_account); }

}  // namespace vrk::commands
