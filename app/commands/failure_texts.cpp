/*
 * Turns a failed folder lookup or vault write into the error a command returns, and lets a success
 * through unchanged.
 */
#include "app/commands/failure_texts.hpp"

#include <variant>

namespace vrk::commands {

Result<std::filesystem::path> io_error_to_string(platform::FolderOrError folder) {
    if (auto* error = std::get_if<std::string>(&folder)) return CoreError::io(std::move(*error));
    return std::get<std::filesystem::path>(std::move(folder));
}

Status token_save_error(Status written) {
    // Success leaves first, because error() may be read only from a failed status.
    if (written) return {};
    return CoreError::other("Не удалось сохранить токен в защищённом хранилище: " + written.error().text());
}

}  // namespace vrk::commands
