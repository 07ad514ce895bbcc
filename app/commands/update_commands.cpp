#include "app/commands/update_commands.hpp"

#include <optional>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/updater/app_updates.hpp"

namespace vrk::commands {
namespace {

using boost::asio::awaitable;

awaitable<Result<std::optional<updater::UpdateInfo>>> app_update_check(shell::AppHandle& app) {
    co_return co_await updater::check_and_offer(app);
}

awaitable<Status> app_update_install(shell::AppHandle& app) { co_return co_await updater::download_for_restart(app); }

// A notice that cannot be shown is not the page's concern: it answers null either way.
Status app_update_notice(shell::AppHandle& app, std::string version) {
    updater::notify_update(app, version);
    return {};
}

}  // namespace

void register_update_commands(CommandTable& table) {
    table.async<"app_update_check">(app_update_check);
    table.async<"app_update_install">(app_update_install);
    table.async<"app_update_notice", "version">(app_update_notice);
}

}  // namespace vrk::commands
