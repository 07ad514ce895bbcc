/*
 * Passes on the platform's download folder only if a directory is there now; a failed check counts
 * as no folder.
 */
#include "app/shell/downloads_folder.hpp"

#include <system_error>

#include "platform/download_folder.hpp"

namespace vrk::shell {

std::optional<std::filesystem::path> downloads_dir() {
    auto folder = platform::user_download_folder();
    if (!folder) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_directory(*folder, error) || error) return std::nullopt;
    return folder;
}

}  // namespace vrk::shell
