// Captures the IMAP client's protocol trace (the "imap" module at trace level)
// for one test and puts the level back afterwards; the commands sent are the
// lines "<peer> C: <command>", the responses "<peer> S: <response>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/log/module_log.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::test {

class TraceCapture {
public:
    TraceCapture() : capture_("imap"), logger_(log::module_logger("imap")), level_(logger_->level()) {
        logger_->set_level(spdlog::level::trace);
    }
    ~TraceCapture() { logger_->set_level(level_); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The commands sent, without peer and tag: "UID FETCH 1,2 (…)".
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& line : capture_.lines()) {
            const auto at = line.find(" C: ");
            if (at == std::string::npos) continue;
            const std::string command = line.substr(at + 4);
            const auto space = command.find(' ');
            out.push_back(space == std::string::npos ? command : command.substr(space + 1));
        }
        return out;
    }

    // The server's responses as traced, literals shown by their size: "* 1 FETCH (… {9}<9 байт>)".
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        for (const auto& line : capture_.lines()) {
            const auto at = line.find(" S: ");
            if (at != std::string::npos) out.push_back(line.substr(at + 4));
        }
        return out;
    }

private:
    LogCapture capture_;
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum level_;
};

}  // namespace vrk::test
