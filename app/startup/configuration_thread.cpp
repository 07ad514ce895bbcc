/*
 * Runs a callback on a short-lived thread with its own stack size and turns whatever the callback
 * throws into text; a failure around the thread itself is thrown.
 */
#include "app/startup/configuration_thread.hpp"

#include <exception>
#include <stdexcept>

#include "app/shell/crash_report.hpp"
#include "platform/threads.hpp"

namespace vrk::startup {

std::optional<std::string> run_on_configuration_thread(const std::function<void()>& produce) {
    std::exception_ptr fault;
    try {
        platform::NamedThread thread("vrk-config", kConfigurationStackBytes, [&] {
            try {
                produce();
            } catch (...) {
                // The exception is carried out of the thread as a pointer; the join completes this
                // write before `fault` is read.
                fault = std::current_exception();
            }
        });
        thread.join();
    } catch (...) {
        throw std::runtime_error("unable to create thread with 8MiB stack");
    }
    if (!fault) return std::nullopt;
    std::string line = shell::fault_description(fault, "конфигурация приложения");
    // "a\nb" becomes "a: b".
    if (auto at = line.find('\n'); at != std::string::npos) line.replace(at, 1, ": ");
    return line;
}

}  // namespace vrk::startup
