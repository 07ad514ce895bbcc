/*
 * Looks for device nodes by name alone and opens none of them.
 */
#include "platform/window/graphics_device.hpp"

#include <system_error>

namespace vrk::platform {

bool has_gpu_device(const std::filesystem::path& dev) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dev / "dri", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return true;
    // Also reached when "dri" is missing or unreadable, as an error merely ends the loop.
    return std::filesystem::exists(dev / "nvidia0", error);
}

}  // namespace vrk::platform
