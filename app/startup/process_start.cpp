/*
 * Runs the start-up steps in a fixed order, each using what the earlier ones left in the result:
 * the folder decides whether a log file is tried, and the file decides where the logger writes.
 */
#include "app/startup/process_start.hpp"

#include "app/shell/crash_hooks.hpp"
#include "app/shell/log_folder.hpp"
#include "app/shell/run_markers.hpp"
#include "app/startup/log_file.hpp"
#include "app/startup/worker_pool.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::startup {

PreparedProcess prepare_process(std::int64_t started) {
    size_worker_pool();
    PreparedProcess prepared;
    prepared.logs = shell::log_dir();
    // A value returned here means failure; dropping the path makes the steps below skip the file
    // and the markers.
    if (prepared.logs && shell::create_log_dir(*prepared.logs)) prepared.logs.reset();
    if (prepared.logs) prepared.log_file = open_log_file(*prepared.logs);
    install_logger(prepared.log_file);
    if (prepared.logs) shell::begin_run_markers(*prepared.logs, started);
    shell::install_crash_hooks(prepared.logs, prepared.log_file);
    return prepared;
}

PreparedProcess prepare_process() {
    return prepare_process(time::unix_seconds_now());
}

}  // namespace vrk::startup
