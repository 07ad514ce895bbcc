// Where the application keeps its files. On Windows these are the roaming and
// local application-data folders; here they map to the XDG data and state folders,
// by the one XDG lookup the cache and download folders use too. Knows nothing of
// the domain layer: failures come back as a Russian text.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace vrk::platform {

// The application's identifier: the name of its data and cache folders, of its
// entries in the credential store, and what the page is told it runs in.
inline constexpr const char* kAppIdentifier = "ru.ostrel.vorna-mail";

// A folder, or the Russian text of why it cannot be had.
using FolderOrError = std::variant<std::filesystem::path, std::string>;

// An XDG folder: $<variable> when it holds an absolute path (relative values
// are invalid by the XDG rules and are ignored), else $HOME/<fallback>.
FolderOrError xdg_folder(const char* variable, const char* fallback);

// The per-user roaming data folder joined with the application's identifier
// ($XDG_DATA_HOME/ru.ostrel.vorna-mail, default ~/.local/share/…), created with
// any missing parent.
FolderOrError app_data_folder();

// The per-user local application-data folder ($XDG_STATE_HOME, default
// ~/.local/state), which the log folder lives under. Not created here.
FolderOrError local_app_data_root();

}  // namespace vrk::platform
