/*
 * Takes a mailbox from proven tokens to running background work. The OAuth ending refuses on
 * policy or login before anything is written, stores credentials and account in one blocking job,
 * and goes on to the event and the start only when that job succeeded. The start itself is one
 * place where registered services can replace both default tasks.
 */
#include "app/accounts/mailbox_start.hpp"

#include <utility>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/fresh_credentials.hpp"
#include "app/accounts/idle_watchers.hpp"
#include "app/accounts/sign_in_services.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/text/unicode.hpp"

namespace vrk::accounts {

void start_mailbox_work(const shell::AppHandle& app, const std::string& account_id) {
    const SignInServices& services = sign_in_services(app);
    // A registered start replaces both calls below, so it has to cover the watch and the
    // synchronisation itself.
    if (services.start_mailbox) return services.start_mailbox(account_id);
    start_idle_watch(app, account_id);
    spawn_account_sync(app, account_id);
}

boost::asio::awaitable<Result<std::string>> finish_oauth_account(const shell::AppHandle& app, shell::AppState& state,
                                                                 mail::MailProvider provider, std::string email,
                                                                 std::string label, secrets::Credentials credentials) {
    const SignInServices& services = sign_in_services(app);
    email = text::to_lower(text::trim(email));
    if (auto refusal = shell::check_space_domain_policy(state, email)) co_return CoreError::auth(*refusal);
    auto opens = co_await services.check_login(provider, email, imap_auth_of(credentials));
    if (!opens) {
        log::module_logger("vrk_lib")->info("вход по OAuth {}: {}", email, opens.error().text());
        co_return CoreError::auth(std::string(kYandexImapAdvice));
    }
    const std::string account_id = secrets::credentials_key(provider, email);
    auto stored = co_await app.runtime().run_blocking([&]() -> Status {
        // Credentials go first, so a vault failure leaves no new account without a sign-in.
        VRK_TRY(secrets::vault_put_credentials(services.sign_in_vault(), "account:" + account_id, credentials));
        VRK_TRY_ASSIGN(auto accounts, mail::list_accounts(state.store()));
        // A mailbox stored as "Work" and signed in again with the label "Post" is inserted as
        // "Work"; without a match the caller's label stands.
        for (const auto& account : accounts)
            if (account.id == account_id) label = account.label;
        return mail::insert_account(state.store(), account_id, provider, email, label);
    });
    if (!stored) co_return std::move(stored).error();
    (void)events::emit_unit_event(app.events(), events::names::kAccountsUpdated);
    start_mailbox_work(app, account_id);
    co_return account_id;
}

}  // namespace vrk::accounts
