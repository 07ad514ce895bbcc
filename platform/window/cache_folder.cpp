#include "platform/window/cache_folder.hpp"

#include <cstdlib>

#include "platform/data_folder.hpp"

namespace vrk::platform {

std::optional<std::filesystem::path> app_cache_folder() {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return std::filesystem::path(cache) / kAppIdentifier;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".cache" / kAppIdentifier;
    return std::nullopt;
}

}  // namespace vrk::platform
