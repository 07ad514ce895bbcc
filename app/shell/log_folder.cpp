/*
 * Builds the log folder's path from the platform's variant result, turning any alternative other
 * than a path into nothing without its details, and hands creation to the platform layer.
 */
#include "app/shell/log_folder.hpp"

#include <variant>

#include "platform/data_folder.hpp"
#include "platform/private_files.hpp"

namespace vrk::shell {

std::optional<std::filesystem::path> log_dir() {
    auto root = platform::local_app_data_root();
    if (auto* folder = std::get_if<std::filesystem::path>(&root)) return *folder / kProductFolder / "Logs";
    return std::nullopt;
}

std::optional<std::string> create_log_dir(const std::filesystem::path& folder) {
    return platform::create_private_folders(folder);
}

}  // namespace vrk::shell
