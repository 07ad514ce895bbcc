// Where the desktop keeps the user's downloads (the stand-in for the Windows
// "Downloads" folder in the user's profile): the XDG user folder for downloads.
// Whether it exists is the caller's question.
#pragma once

#include <filesystem>
#include <optional>

namespace vrk::platform {

// GLib's XDG user folder for downloads (user-dirs.dirs); else $XDG_DOWNLOAD_DIR
// when it is an absolute path; else $HOME/Downloads. Nothing without a home.
std::optional<std::filesystem::path> user_download_folder();

}  // namespace vrk::platform
