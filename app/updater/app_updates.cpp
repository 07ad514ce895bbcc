/*
 * Binds the general update steps to this application's version, slots, events and notifications. A
 * check leaves its result in the shared slots, and a download is given those same slots along with
 * the pending update to fill. Installing works on a downloaded package passed in by the caller,
 * and replaces the file before starting it.
 */
#include "app/updater/app_updates.hpp"

#include "app/shell/app_handle.hpp"
#include "app/shell/app_version.hpp"
#include "app/updater/executable_swap.hpp"
#include "app/updater/update_install.hpp"
#include "app/window/window_config.hpp"
#include "core/log/module_log.hpp"

namespace vrk::updater {
boost::asio::awaitable<Result<std::optional<UpdateInfo>>> check_and_offer(shell::AppHandle& app) {
    auto updater = configure_updater(app);
    if (!updater) co_return std::move(updater).error();
    auto found = co_await check_for_update(*updater, std::string(shell::kAppVersion));
    if (!found) co_return std::move(found).error();
    // Has to stay below the error return, so that a failed check cannot touch an earlier offer.
    update_slots().offer(*found);
    if (!*found) co_return std::optional<UpdateInfo>();
    co_return std::optional<UpdateInfo>(update_info_from(**found, shell::kAppVersion));
}

boost::asio::awaitable<Status> download_for_restart(shell::AppHandle& app) {
    // The configured updater goes into the run untested, unlike in check_and_offer, where a
    // failure returns at once.
    UpdateRun run{.updater = configure_updater(app),
                  .running = std::string(shell::kAppVersion),
                  .executable_name = std::string(window::kExecutableName),
                  .sink = app.events(),
                  .slots = update_slots(),
                  .pending = shell::pending_update()};
    co_return co_await download_update(std::move(run));
}

void notify_update(shell::AppHandle& app, const std::string& version) {
    // notify answers with a value only when it failed, and that value is the reason logged.
    if (auto failure = app.shell().notify("Доступна версия " + version,
                                          "Ворна Кордант: откройте приложение и нажмите «Обновить» — скачается в "
                                          "фоне, работать можно дальше."))
        log::module_logger("vrk_lib::updater")->warn("обновления: уведомление не показано: {}", *failure);
}

std::string install_and_start(const shell::DownloadedUpdate& update, const std::vector<std::string>& args,
                              const std::function<void()>& before_start) {
    // Read before the rename: afterwards the link names the replaced file.
    const auto executable = own_executable();
    if (!executable) return "не удалось найти файл программы";
    // Returning here skips `before_start`, so the exit clean-up does not run while the old program
    // carries on.
    if (auto failure = install_release(update.package, *executable)) return *failure;
    log::module_logger("vrk_lib::updater")->info("обновление {} установлено, перезапуск", update.version);
    // The last chance to clean up: a successful start replaces the process image, and no
    // destructor or exit handler runs afterwards. If the start fails, the clean-up has already
    // happened and the new file is in place.
    if (before_start) before_start();
    return start_in_place(*executable, args);
}

}  // namespace vrk::updater
