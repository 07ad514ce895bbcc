/*
 * Stores a new session in the vault off the asynchronous workers, then publishes it in memory and
 * tells the front end.
 */
#include "app/org/org_session_save.hpp"

#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"

namespace vrk::org {

boost::asio::awaitable<Status> save_org_session(shell::AppHandle app, secrets::OrgSession session) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return Status{};
    // Copied because `session` is moved into the map before the event needs the id.
    const std::string account_id = session.account_id;
    auto stored = co_await shell::run_blocking(app.runtime(), [&session] {
        // forget_org_session removes the entry by this same key, so the two must change together.
        return secrets::vault_put_org_session(secrets::app_vault(), "org:session:" + session.account_id, session);
    });
    if (!stored) co_return std::move(stored).error();
    state->put_organisation(account_id, std::move(session));
    (void)events::emit_json_event(app.events(), events::names::kOrgStatus, json::Value{{"accountId", account_id}});
    co_return Status{};
}

}  // namespace vrk::org
