// Silences one module's log while a test provokes failures on purpose, and
// restores its level afterwards.
#pragma once

#include <memory>
#include <string>

#include "core/log/module_log.hpp"

namespace vrk::test {

class QuietLog {
public:
    explicit QuietLog(const std::string& module) : logger_(log::module_logger(module)), was_(logger_->level()) {
        logger_->set_level(spdlog::level::off);
    }
    ~QuietLog() { logger_->set_level(was_); }
    QuietLog(const QuietLog&) = delete;

private:
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum was_;
};

}  // namespace vrk::test
