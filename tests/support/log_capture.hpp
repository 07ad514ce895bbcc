// Collects the lines one module logger writes while the capture lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace vrk::test {

class LogCapture {
public:
    explicit LogCapture(const std::string& module);
    ~LogCapture();
    std::vector<std::string> lines() const;

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace vrk::test
