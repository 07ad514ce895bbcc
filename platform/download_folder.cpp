#include "platform/download_folder.hpp"

#include <glib.h>

#include <cstdlib>

namespace vrk::platform {

std::optional<std::filesystem::path> user_download_folder() {
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); configured && *configured)
        return std::filesystem::path(configured);
    if (const char* v = std::getenv("XDG_DOWNLOAD_DIR"); v && *v && std::filesystem::path(v).is_absolute())
        return std::filesystem::path(v);
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    return std::filesystem::path(home) / "Downloads";
}

}  // namespace vrk::platform
