#include "tests/support/resident_memory.hpp"

#include <fstream>
#include <string>
#include <string_view>

namespace vrk::test {
namespace {

long status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return 0;
}

}  // namespace

long restart_resident_peak_kib() {
    // Writing 5 to clear_refs resets the peak (VmHWM) to the present size.
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kib("VmRSS:");
}

long resident_peak_kib() { return status_kib("VmHWM:"); }

}  // namespace vrk::test
