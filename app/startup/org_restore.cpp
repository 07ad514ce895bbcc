/*
 * Walks the stored mailboxes one at a time, reading each session from the vault on the blocking
 * pool and then handing it to the application state. The callback for a mailbox runs after its
 * session is in place, before the next mailbox is read.
 */
#include "app/startup/org_restore.hpp"

#include "app/secrets/org_session.hpp"
#include "app/shell/app_state.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::startup {

boost::asio::awaitable<void> restore_org_sessions(shell::AppHandle app, secrets::Vault& vault,
                                                  AfterOrgConnect after_connect) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    // Jobs named before they are awaited: GCC 12 may destroy a temporary in a
    // co_await expression twice.
    auto list = [state] { return mail::list_accounts(state->store()); };
    auto accounts = co_await app.runtime().run_blocking(list);
    if (!accounts) co_return;
    for (const auto& account : *accounts) {
        const std::string key = "org:session:" + account.id;
        auto read = [&vault, state, &key] {
            auto stored = secrets::vault_get_org_session(vault, key);
            // Written in the same blocking job as the read, so this comes before the session
            // enters the state and before `after_connect` runs.
            if (stored && *stored) shell::save_space_domains(state->store(), **stored);
            return stored;
        };
        auto session = co_await app.runtime().run_blocking(read);
        // The outer test catches a failed read, the inner one a mailbox without a saved session.
        if (!session || !*session) continue;
        state->put_organisation(account.id, std::move(**session));
        if (after_connect) after_connect(app, account.id);
    }
}

}  // namespace vrk::startup
