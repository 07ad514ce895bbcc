/*
 * Hangs a ring buffer on the module's logger and takes that same sink off on destruction; past
 * 1000 lines the oldest are lost.
 */
#include "tests/support/log_capture.hpp"

#include <algorithm>

#include "core/log/module_log.hpp"

namespace vrk::test {

LogCapture::LogCapture(const std::string& module)
    : logger_(log::module_logger(module)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)) {
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<std::string> LogCapture::lines() const {
    auto lines = sink_->last_formatted();
    // The formatter ends each message with a line break; without it a line reads like "info
    // started".
    for (auto& line : lines)
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return lines;
}

}  // namespace vrk::test
