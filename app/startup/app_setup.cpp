#include "app/startup/app_setup.hpp"

#include "app/shell/app_state.hpp"
#include "app/shell/application_store.hpp"
#include "app/startup/rebuildable_files.hpp"

namespace vrk::startup {

Result<SetUpFiles> setup_app_state(shell::ManagedStates& managed, const std::filesystem::path& data_folder) {
    VRK_TRY_ASSIGN(auto store, shell::open_application_store(data_folder));
    managed.manage(std::make_shared<shell::AppState>(std::move(store)));

    SetUpFiles files{read_rebuildable_json(data_folder / kChatListFile, json::Value::object())};
    // The cache's tables are the Telegram client's to make; here it only has to
    // be a database that opens.
    auto cache = open_rebuildable_database(data_folder / kTelegramCacheFile, nullptr);
    if (!cache) return CoreError::other("Telegram: " + cache.error().text());
    return files;
}

}  // namespace vrk::startup
