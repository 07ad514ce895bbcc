#include "app/commands/org_commands.hpp"

#include <vector>

#include "app/org/device_reset.hpp"
#include "app/org/notify_status.hpp"
#include "app/org/org_status_list.hpp"

namespace vrk::commands {
namespace {

using shell::AppHandle;
using shell::AppState;

std::vector<records::OrgStatus> org_status(AppState& state) { return org::org_status_list(state); }

// Asking the organisation servers again belongs to the chat connection code,
// which this program does not have yet; until then the refresh answers the
// sessions as they are.
std::vector<records::OrgStatus> org_rules_refresh(AppState& state) { return org::org_status_list(state); }

// Runs as a job on the blocking pool (the table sees to it): it may ask the server.
Result<json::Value> notify_status(AppState& state) { return org::notify_status(state); }

boost::asio::awaitable<Status> reset_device(AppHandle& app, AppState& state, bool forget_server) {
    co_return co_await org::reset_device(app, state, forget_server);
}

}  // namespace

void register_org_commands(CommandTable& table) {
    table.async<"org_status">(org_status);
    table.async<"org_rules_refresh">(org_rules_refresh);
    table.async<"reset_device", "forgetServer">(reset_device);
    table.async<"notify_status">(notify_status);
}

}  // namespace vrk::commands
