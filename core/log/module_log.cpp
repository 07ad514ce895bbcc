/*
 * Finds a logger by name or creates it from the default logger's sinks and level.
 */
#include "core/log/module_log.hpp"

#include <mutex>

namespace vrk::log {

std::shared_ptr<spdlog::logger> module_logger(const std::string& name) {
    static std::mutex mu;
    // One lock spans lookup and registration, since spdlog throws when a name is registered twice.
    std::lock_guard lock(mu);
    if (auto existing = spdlog::get(name)) return existing;
    auto fallback = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>(name, fallback->sinks().begin(), fallback->sinks().end());
    logger->set_level(fallback->level());
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace vrk::log
