// The first steps of every start, before any thread exists and before anything
// can fail: the worker-pool size, the Logs folder, the log file and logger, the
// run markers and the crash hooks, in that order, so that the log exists before
// anything logs and the markers are rotated before a crash can write a new one.
// The runtime, the window and the set-up come after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vrk::startup {

struct PreparedProcess {
    std::optional<std::filesystem::path> logs;      // none: no Logs folder, nothing written
    std::optional<std::filesystem::path> log_file;  // none: the log goes to the standard output
};

// Runs the steps with `started` as the run marker's time (Unix seconds).
// Nothing fails: a missing folder or file degrades to the standard output and
// no markers.
PreparedProcess prepare_process(std::int64_t started);
PreparedProcess prepare_process();  // started now

}  // namespace vrk::startup
