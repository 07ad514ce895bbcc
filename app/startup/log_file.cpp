/*
 * Checks that the log file can be opened, then builds spdlog's default logger on a single sink
 * wrapped in the log filter. The path returned by the first step is the input of the second, and
 * an empty one selects the standard output.
 */
#include "app/startup/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "app/shell/log_filter.hpp"

namespace vrk::startup {

std::optional<std::filesystem::path> open_log_file(const std::filesystem::path& logs) {
    const auto file = logs / kLogFileName;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // For a missing file file_size sets `error` and returns the largest possible value, which
    // would otherwise pass for too large.
    const bool too_large = !error && size > kLogFileLimit;
    // O_NOFOLLOW makes the open fail when the log's name is a symbolic link.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (too_large ? O_TRUNC : 0),
                          0600);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return file;
}

void install_logger(const std::optional<std::filesystem::path>& log_file) {
    std::shared_ptr<spdlog::sinks::sink> sink;
    if (log_file) {
        try {
            // `false` means append: emptying was already decided when the file was readied.
            sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file->string(), false);
        } catch (const spdlog::spdlog_ex&) {
            // Opened a moment ago; if it is gone now, the standard output will do.
        }
    }
    if (!sink) sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    // Local time to the millisecond ("%e"), level, module, message.
    sink->set_pattern("%Y-%m-%dT%H:%M:%S.%e %l %n: %v");
    const shell::LogFilter filter = shell::init_log_filter();
    auto logger = std::make_shared<spdlog::logger>("vrk", shell::filtered_sink(sink, filter));
    logger->set_level(filter.lowest());
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(logger);
}

}  // namespace vrk::startup
