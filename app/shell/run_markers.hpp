// The markers of the Logs folder that tell the next start how this run ended:
// "running.json" while the process runs, "unclean.json" when a run ended
// without removing it, and "crash.json" from the crash hook. Writing the run
// marker at start, removing it at a clean end, dismissing the crash markers,
// and reading them back for the front end. Nothing here reports an error: a
// failure is treated as an absent file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vrk::json {
class Writer;
}

namespace vrk::shell {

// Start-up: a "running.json" left by the previous run becomes "unclean.json";
// then "running.json" is written as {"started":<unix seconds>,"version":"0.82.3"}.
void begin_run_markers(const std::filesystem::path& logs, std::int64_t started);

// Deletes "running.json" (a clean end, or the restart command).
void remove_running_marker();
void remove_running_marker(const std::filesystem::path& logs);

// Deletes "crash.json", then "unclean.json".
void dismiss_crash_markers();
void dismiss_crash_markers(const std::filesystem::path& logs);

// The pending crash record the front end offers a report for.
struct CrashInfo {
    std::string kind;  // "crash" or "unclean"
    std::string version;
    std::int64_t at = 0;
    std::string thread;
    std::string message;
    bool operator==(const CrashInfo&) const = default;
};

// Keys "kind", "version", "at", "thread", "message" in that order.
void write_json(json::Writer& w, const CrashInfo& info);

// From "crash.json" when it reads as JSON, else from "unclean.json", else nothing.
std::optional<CrashInfo> crash_pending();
std::optional<CrashInfo> crash_pending(const std::filesystem::path& logs);

}  // namespace vrk::shell
