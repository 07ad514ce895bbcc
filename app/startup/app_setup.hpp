// The set-up step that readies the managed states before commands are served,
// in this order: the main store, the custom mail servers, AppState, the chat
// state, the Telegram cache and TgState. The menu and background tasks are not here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/secrets/telegram_records.hpp"
#include "app/shell/managed_states.hpp"
#include "core/error/result.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::startup {

inline constexpr const char* kTelegramCacheFile = "telegram.sqlite";

// What set-up takes from outside the data folder; tests give their own.
struct SetUpSources {
    // The vault entry "tg:org_proxy"; nothing when it is missing or unreadable.
    std::function<std::optional<secrets::OrgProxy>()> org_proxy;
    // Whether the build carries a Telegram application key.
    std::function<bool()> builtin_app;
    std::int64_t now = 0;  // Unix seconds
};

// The vault of this process, the build's key and the current time.
SetUpSources application_sources();

// Hands every stored account's own server settings to the mail transport's
// table of custom servers. A listing that fails is skipped: those mailboxes
// have no custom servers until the next start.
void load_custom_servers(store::Store& store);

// Creates the data folder, opens "vrk.sqlite", loads the custom servers and
// registers AppState; loads and registers the chat state; opens
// "telegram.sqlite" (set aside and rebuilt when it cannot be opened), reads its
// settings and registers TgState. An error (data folder, main store, chat
// folder, or a Telegram cache that cannot be made even afresh, prefixed
// "Telegram: ") ends the start, with nothing registered after it.
Status setup_app_state(shell::ManagedStates& managed, const std::filesystem::path& data_folder,
                       const SetUpSources& sources);
Status setup_app_state(shell::ManagedStates& managed, const std::filesystem::path& data_folder);

}  // namespace vrk::startup
