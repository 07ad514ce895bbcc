/*
 * Joins the application's identifier onto the XDG cache root; when the root lookup yields no path,
 * nothing is returned.
 */
#include "platform/window/cache_folder.hpp"

#include <variant>

#include "platform/data_folder.hpp"

namespace vrk::platform {

std::optional<std::filesystem::path> app_cache_folder() {
    auto root = xdg_folder("XDG_CACHE_HOME", ".cache");
    if (auto* folder = std::get_if<std::filesystem::path>(&root)) return *folder / kAppIdentifier;
    return std::nullopt;
}

}  // namespace vrk::platform
