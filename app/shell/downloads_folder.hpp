// The user's Downloads folder, where a problem report is saved when no
// organisation server takes it. On this platform it is the desktop's XDG
// download folder; it is only named, never created, here.
#pragma once

#include <filesystem>
#include <optional>

namespace vrk::shell {

// The folder when it exists and is a folder (a link to one counts); nothing
// when it is missing, is something else, or there is no home to look in.
std::optional<std::filesystem::path> downloads_dir();

}  // namespace vrk::shell
