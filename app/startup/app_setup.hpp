// The set-up step that runs once the main window exists: the data folder, the
// main store, the managed application state, and the rebuildable files beside
// the store (the chat list and the Telegram cache), which never stop the start.
// The menu and the background tasks are started by their own code around it.
#pragma once

#include <filesystem>

#include "app/shell/managed_states.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::startup {

inline constexpr const char* kChatListFile = "chats.json";
inline constexpr const char* kTelegramCacheFile = "telegram.sqlite";

// What the set-up readied beyond the registered application state, for the
// chat and Telegram states to be built from.
struct SetUpFiles {
    json::Value chat_list;  // the object of "chats.json", {} when there was none
};

// Creates the data folder, opens "vrk.sqlite" and registers AppState; then reads
// "chats.json" and opens "telegram.sqlite", each set aside and rebuilt when it
// cannot be read. An error (data folder, main store, or a Telegram cache that
// cannot be made even afresh, prefixed "Telegram: ") ends the start.
Result<SetUpFiles> setup_app_state(shell::ManagedStates& managed, const std::filesystem::path& data_folder);

}  // namespace vrk::startup
