/*
 * Takes the first usable answer of two lookups, GLib's and then xdg_folder's.
 */
#include "platform/download_folder.hpp"

#include <glib.h>

#include <variant>

#include "platform/data_folder.hpp"

namespace vrk::platform {

std::optional<std::filesystem::path> user_download_folder() {
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); configured && *configured)
        return std::filesystem::path(configured);
    auto folder = xdg_folder("XDG_DOWNLOAD_DIR", "Downloads");
    // The variant's other outcome is dropped, so callers learn only that none exists.
    if (auto* path = std::get_if<std::filesystem::path>(&folder)) return *path;
    return std::nullopt;
}

}  // namespace vrk::platform
