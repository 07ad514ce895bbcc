// The log file "vorna.log" in the Logs folder and the process-wide logger that
// writes to it. The file is never rotated: at start it is emptied when it has
// grown beyond 20 MiB and continued otherwise. Which records pass is the log
// filter's business.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vrk::startup {

inline constexpr const char* kLogFileName = "vorna.log";
// A file of exactly this size is still continued.
inline constexpr std::uintmax_t kLogFileLimit = 20'971'520;

// Readies "vorna.log" in the folder for appending: created 0600 when missing,
// emptied when larger than the limit. Its path, or nothing when it cannot be
// opened (the logger then writes to the standard output).
std::optional<std::filesystem::path> open_log_file(const std::filesystem::path& logs);

// Installs the default logger: into the file when there is one, else to the
// standard output, without colour codes, behind the filter of the environment
// or the defaults. Module loggers made before this keep their old sinks, so it
// runs before anything logs.
void install_logger(const std::optional<std::filesystem::path>& log_file);

}  // namespace vrk::startup
