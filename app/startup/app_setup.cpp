#include "app/startup/app_setup.hpp"

#include "app/chats/chat_state.hpp"
#include "app/chats/presence_ping.hpp"
#include "app/secrets/vault.hpp"
#include "app/semantic/semantic_index.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/application_store.hpp"
#include "app/startup/rebuildable_files.hpp"
#include "app/telegram/builtin_app.hpp"
#include "app/telegram/tg_state.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/telegram/chat_context.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::startup {

SetUpSources application_sources() {
    return {
        .org_proxy = []() -> std::optional<secrets::OrgProxy> {
            auto proxy = secrets::vault_get_org_proxy(secrets::app_vault());
            return proxy ? std::move(*proxy) : std::nullopt;
        },
        .builtin_app = [] { return telegram::tg_builtin_app().has_value(); },
        .now = time::unix_seconds_now(),
    };
}

void load_custom_servers(store::Store& store) {
    auto all = mail::account_servers_all(store);
    if (!all) return;
    for (const auto& account : *all) mail::set_custom_servers(account.email, account.servers);
}

Status setup_app_state(shell::ManagedStates& managed, const std::filesystem::path& data_folder,
                       const SetUpSources& sources) {
    VRK_TRY_ASSIGN(auto store, shell::open_application_store(data_folder));
    load_custom_servers(*store);
    managed.manage(std::make_shared<shell::AppState>(std::move(store)));
    managed.manage(std::make_shared<semantic::SemanticIndex>(data_folder));

    VRK_TRY_ASSIGN(auto chats, chats::ChatState::load(data_folder));
    managed.manage(std::make_shared<shell::ChatSignOff>(chats::presence_sign_off(chats)));
    managed.manage(std::move(chats));

    std::function<Result<std::shared_ptr<telegram::TgStore>>(const std::filesystem::path&)> open =
        telegram::TgStore::open;
    auto cache = open_or_rebuild(data_folder / kTelegramCacheFile, open);
    if (!cache) return CoreError::other("Telegram: " + cache.error().detail());
    const telegram::TgSettings settings = telegram::read_tg_settings(**cache);
    telegram::set_context_store(*cache);
    auto org_proxy = sources.org_proxy ? sources.org_proxy() : std::nullopt;
    const bool builtin_app = sources.builtin_app && sources.builtin_app();
    managed.manage(std::make_shared<telegram::TgState>(std::move(*cache), settings,
                                                       org_proxy.value_or(secrets::OrgProxy{}), builtin_app,
                                                       sources.now));
    return {};
}

Status setup_app_state(shell::ManagedStates& managed, const std::filesystem::path& data_folder) {
    return setup_app_state(managed, data_folder, application_sources());
}

}  // namespace vrk::startup
