// Named loggers for the modules of the domain layer ("store", "imap", …). Each
// shares the sinks of the process's default logger, so the shell's log file and
// filter apply to all of them; tests attach a sink of their own to read lines.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace vrk::log {

std::shared_ptr<spdlog::logger> module_logger(const std::string& name);

}  // namespace vrk::log
