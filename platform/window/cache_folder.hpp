// The application's cache folder, which the page may show files from (cached
// Telegram media). On Windows the local application-data cache; here
// $XDG_CACHE_HOME/ru.ostrel.vorna-mail (default ~/.cache/…). Not created here.
#pragma once

#include <filesystem>
#include <optional>

namespace vrk::platform {

// Nothing when neither XDG_CACHE_HOME nor HOME is set.
std::optional<std::filesystem::path> app_cache_folder();

}  // namespace vrk::platform
