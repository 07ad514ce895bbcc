// The Logs folder: "Logs" in the product folder "Ворна Кордант" under the
// user's local application-data folder ($XDG_STATE_HOME here, ~/.local/state by
// default). It holds "vorna.log" and the run and crash markers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vrk::shell {

inline constexpr const char* kProductFolder = "Ворна Кордант";

// The folder, or nothing when the local application-data folder cannot be
// determined. Not created here.
std::optional<std::filesystem::path> log_dir();

// Creates the folder and its missing parents, each 0700. Nothing, or the
// Russian text of the failure.
std::optional<std::string> create_log_dir(const std::filesystem::path& folder);

}  // namespace vrk::shell
