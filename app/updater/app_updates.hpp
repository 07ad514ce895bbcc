// The updater as the running application uses it: its own updater and
// version, the process's slots, the window's events and notifications. The
// update commands call these; the work itself is in update_check.hpp and
// update_install.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/pending_update.hpp"
#include "app/updater/update_check.hpp"

namespace vrk::shell {
class AppHandle;
}

namespace vrk::updater {

// Checks and keeps what was found as the offered release (nothing found
// empties it; a failure leaves it as it was).
boost::asio::awaitable<Result<std::optional<UpdateInfo>>> check_and_offer(shell::AppHandle& app);

// Downloads the offered release into the pending slot for the restart.
boost::asio::awaitable<Status> download_for_restart(shell::AppHandle& app);

// The desktop notice that a version is waiting; a notice that cannot be shown
// is logged only.
void notify_update(shell::AppHandle& app, const std::string& version);

// Installs the downloaded release over this program's executable and starts
// it with `args` in this process's place, after the shell's exit clean-up
// (`before_start`).
// Returns only when it could not: nothing was replaced then, or the new
// program could not be started; the reason is returned.
std::string install_and_start(const shell::DownloadedUpdate& update, const std::vector<std::string>& args,
                              const std::function<void()>& before_start);

}  // namespace vrk::updater
