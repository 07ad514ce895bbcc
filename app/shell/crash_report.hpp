// The crash record of a failure that ended a task or the process: "crash.json"
// in the Logs folder (version, time, thread and the failure's description, with
// secrets masked and cut to 4000 characters) and one error line with a
// backtrace in the log. Exceptions that escape a command or task are recorded
// here at the task's boundary; the process-wide hooks use it too.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::shell {

inline constexpr std::size_t kCrashMessageChars = 4000;

struct CrashReport {
    std::uint64_t at = 0;  // Unix seconds; 0 for a clock before 1970
    std::string message;
    std::string thread;
    std::string version;
};

// Compact, members in ascending key order: at, message, thread, version.
std::string crash_report_json(const CrashReport& report);

// The report of `description` made now on the calling thread: masked, then cut.
CrashReport make_crash_report(std::string_view description);

// The hook's body: writes "crash.json" into `logs` (when there is a folder;
// a failed write is ignored), then the error line under the module "vrk_lib".
void write_crash_report(std::string_view description, const std::optional<std::filesystem::path>& logs);
void write_crash_report(std::string_view description);  // into log_dir()

// How a fault is described: where it happened, a line break, then the
// exception's type and message.
std::string fault_description(std::exception_ptr fault, std::string_view where);

// Records a fault caught at a task's boundary.
void record_fault(std::exception_ptr fault, std::string_view where);

}  // namespace vrk::shell
