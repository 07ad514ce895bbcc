#include "app/chats/chat_reset.hpp"

#include <filesystem>
#include <system_error>

#include "app/chats/chat_state.hpp"
#include "app/chats/chat_status_events.hpp"
#include "app/org_models/org_model_registry.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "app/shell/store_jobs.hpp"

namespace vrk::chats {

std::string chat_session_key(const std::string& account_id) { return "chat:session:" + account_id; }

boost::asio::awaitable<void> reset_chat_session(shell::AppHandle app, std::string account_id, bool logout) {
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return;
    // Out of the table first: from here on no command can pick up the client.
    std::optional<ChatConnection> dropped = cs->take_connection(account_id);

    if (auto* state = app.managed().find<shell::AppState>(); state && !shell::org_for_account(*state, account_id))
        co_await org_models::clear_org_models(*state, app.events(), account_id);

    if (dropped) {
        if (dropped->sync_task) dropped->sync_task->abort();
        if (logout) (void)co_await dropped->client.matrix().logout();
        dropped.reset();
    }

    if (auto cache = cs->cache_for(account_id); cache.ok()) (void)(*cache)->clear_all();
    // Named rather than a temporary of the co_await: GCC 12 destroys a temporary
    // lambda's captured string twice.
    auto forget_session = [key = chat_session_key(account_id)] { return secrets::app_vault().remove(key); };
    (void)co_await shell::run_blocking(app.runtime(), std::move(forget_session));
    std::error_code ignored;
    std::filesystem::remove_all(cs->chat_store_dir(account_id), ignored);
    emit_chats_changed(app, account_id);
}

}  // namespace vrk::chats
