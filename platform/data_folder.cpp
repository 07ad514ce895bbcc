/*
 * Works out folders from the environment; only app_data_folder also creates one. Both public
 * lookups go through xdg_folder and hand its error text on unchanged.
 */
#include "platform/data_folder.hpp"

#include <cstdlib>
#include <system_error>

namespace vrk::platform {

FolderOrError xdg_folder(const char* variable, const char* fallback) {
    // An unset, empty or relative value falls through to HOME: "data" with HOME=/home/u gives
    // /home/u/.local/share.
    if (const char* v = std::getenv(variable); v && *v && std::filesystem::path(v).is_absolute())
        return std::filesystem::path(v);
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string("не удалось определить домашнюю папку пользователя (HOME не задан)");
    return std::filesystem::path(home) / fallback;
}

FolderOrError app_data_folder() {
    auto root = xdg_folder("XDG_DATA_HOME", ".local/share");
    if (auto* error = std::get_if<std::string>(&root)) return *error;
    auto folder = std::get<std::filesystem::path>(root) / kAppIdentifier;
    // With an error_code a failure becomes a returned text instead of an exception; an existing
    // folder is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "не удалось создать папку данных " + folder.string() + ": " + ec.message();
    return folder;
}

FolderOrError local_app_data_root() { return xdg_folder("XDG_STATE_HOME", ".local/state"); }

}  // namespace vrk::platform
