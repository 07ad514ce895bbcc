// Files only the user may read: folders are made 0700 and files 0600, and a
// file is replaced whole (written beside itself, then renamed over), so a
// reader never sees half of it and two writers leave one complete version.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vrk::platform {

// Creates the folder and every missing parent, each new one with mode 0700.
// Nothing, or the Russian text of what failed.
std::optional<std::string> create_private_folders(const std::filesystem::path& folder);

// Replaces the file's content with `bytes` (mode 0600). The folder must exist.
// Nothing, or the Russian text of what failed.
std::optional<std::string> write_private_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace vrk::platform
