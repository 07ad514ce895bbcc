// The process-wide crash hooks, installed once by start-up before the runtime
// starts: std::terminate (an exception nobody caught, a throwing noexcept) and
// the fatal signals (a crash in native code). Each leaves "crash.json" and an
// error line with a backtrace, then lets the earlier handler end the process.
// Exceptions that end a single task are recorded at the task's boundary instead.
#pragma once

#include <filesystem>
#include <optional>

namespace vrk::shell {

// `logs` is the Logs folder (none: no marker is written); `log_file` is the log
// file the fatal-signal line goes to (none: standard error), since the logger
// cannot be used from a signal handler.
void install_crash_hooks(const std::optional<std::filesystem::path>& logs,
                         const std::optional<std::filesystem::path>& log_file);

// Gives the calling thread a stack of its own for the signal handler, so that a
// stack overflow is recorded too. Worker threads call it when they start.
void prepare_thread_for_crash_reports();

}  // namespace vrk::shell
