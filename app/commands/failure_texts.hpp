// Fixed failure texts that commands of several subsystems give for the same
// situation: a missing message, a missing OAuth client id, a folder the shell
// cannot name, a token the vault would not keep.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "core/error/result.hpp"
#include "platform/data_folder.hpp"

namespace vrk::commands {

// Nothing → "не найдено: сообщение".
template <class T>
Result<T> message_or_not_found(std::optional<T> value) {
    if (!value) return CoreError::not_found("сообщение");
    return std::move(*value);
}

// Nothing → "авторизация: нет client_id".
template <class T>
Result<T> client_id_or_error(std::optional<T> value) {
    if (!value) return CoreError::auth("нет client_id");
    return std::move(*value);
}

// A folder the shell could not name → "ввод-вывод: " + the shell's message.
Result<std::filesystem::path> io_error_to_string(platform::FolderOrError folder);

// A failed vault write → "Не удалось сохранить токен в защищённом хранилище: "
// + the failure's text.
Status token_save_error(Status written);

}  // namespace vrk::commands
