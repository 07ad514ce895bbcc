/*
 * Takes a mailbox's organisation session apart, stored data first, then the session in memory,
 * then its models, and announces the result last. A failing store or vault does not stop the later
 * steps, so the running program drops the session either way.
 */
#include "app/org/org_session_reset.hpp"

#include "app/org_models/org_model_registry.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"

namespace vrk::org {

boost::asio::awaitable<void> forget_org_session(shell::AppHandle app, std::string account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    (void)state->store().set_setting("space_domains:" + account_id, "");
    // The key is built into the lambda, so the job owns its string.
    auto removed = co_await shell::run_blocking(app.runtime(), [key = "org:session:" + account_id] {
        return secrets::app_vault().remove(key);
    });
    if (!removed) log::module_logger("org")->warn("организация: сессия {} не удалена из хранилища секретов: {}",
                                                  account_id, removed.error().text());
    state->forget_organisation(account_id);
    co_await org_models::clear_org_models(*state, app.events(), account_id);
    (void)events::emit_json_event(app.events(), events::names::kOrgStatus, json::Value{{"accountId", account_id}});
}

}  // namespace vrk::org
