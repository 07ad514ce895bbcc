// Nothing lasting is written before the server has accepted the password: a
// typo must not leave an account that then fails every synchronisation.
#include "app/accounts/password_mailboxes.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <variant>

#include "app/accounts/account_sync.hpp"
#include "app/accounts/fresh_credentials.hpp"
#include "app/accounts/mailbox_start.hpp"
#include "app/accounts/sign_in_services.hpp"
#include "app/commands/calendar_discovery.hpp"
#include "app/secrets/credentials.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/accounts/password_sign_in.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/text/unicode.hpp"

namespace vrk::accounts {
namespace {

// Searched for inside the text of the login error, so it must remain a literal part of that
// wording; if the two drift apart, a busy server counts as a plain refusal.
constexpr std::string_view kBusyMarker = "одновременных подключений";

// A server that refuses for too many connections cannot say whether the
// password is right; the one already stored for this mailbox was, once.
bool same_as_stored(secrets::Vault& vault, const std::string& account_id, const std::string& password) {
    // Two ways to have nothing to compare: the vault could not be read, or it holds no entry for
    // this mailbox. Both answer false, and so the login failure stands.
    auto stored = secrets::vault_get_credentials(vault, "account:" + account_id);
    if (!stored || !*stored) return false;
    // The entry may hold another kind of credentials, such as OAuth tokens; get_if then gives null
    // and the answer is false.
    const auto* kept = std::get_if<secrets::AppPassword>(&**stored);
    return kept && kept->password == password;
}

}  // namespace

// Runs in three stages: checks that need no connection, the login, then the writes and the
// background work. Each refusal returns before the next stage begins, and what is learned early
// (the cleaned password, the account id, the custom servers) is reused unchanged by the later
// ones.
boost::asio::awaitable<Result<std::string>> add_password_mailbox(const shell::AppHandle& app, shell::AppState& state,
                                                                 mail::MailProvider provider, std::string email,
                                                                 std::string password, std::string label,
                                                                 std::optional<mail::Servers> servers) {
    const SignInServices& services = sign_in_services(app);
    email = std::string(text::trim(email));
    if (auto refusal = shell::check_space_domain_policy(state, email)) co_return CoreError::auth(*refusal);
    // Cleaned once, ahead of every use, so the login, the comparison with the stored password and
    // the vault all work on the same characters.
    password = mail::clean_password(provider, password, true);
    // Stays empty for every provider but Custom, even when the caller passed servers; the later
    // steps test it to know whether there are servers to drop, save or search for calendars.
    std::optional<mail::Servers> own_servers;
    if (provider == mail::MailProvider::Custom) {
        if (!servers) co_return CoreError::auth("укажите серверы почты");
        own_servers = servers->normalized();
        // Tested after normalisation, on the values that will really be used. One host is not
        // enough: an incoming server without an outgoing one is refused here, before anything is
        // registered.
        if (own_servers->imap_host.empty() || own_servers->smtp_host.empty())
            co_return CoreError::auth("укажите серверы почты: входящая (IMAP) и исходящая (SMTP)");
        // The login check reaches the servers through this table.
        mail::set_custom_servers(email, *own_servers);
    }
    const std::string account_id = secrets::credentials_key(provider, email);
    const secrets::Credentials credentials = secrets::AppPassword{password};

    auto opens = co_await services.check_login(provider, email, imap_auth_of(credentials));
    if (!opens) {
        const std::string failure = opens.error().text();
        bool accepted = false;
        // Only the busy error earns the second look. A wrong password typed while the server is
        // busy still fails, because it differs from the stored one, and so does a first
        // connection, which has nothing stored.
        if (failure.find(kBusyMarker) != std::string::npos)
            accepted = co_await app.runtime().run_blocking(
                [&] { return same_as_stored(services.sign_in_vault(), account_id, password); });
        if (!accepted) {
            if (own_servers) mail::remove_custom_servers(email);
            // Reached for an ordinary refusal and for a busy server whose password could not be
            // confirmed; the original error is passed on for wording.
            co_return mail::classify_login_error(provider, std::move(opens).error());
        }
        log::module_logger("vrk_lib")->info("{}: сервис почты занят ({}), пароль совпадает с сохранённым — вход принят",
                                            email, failure);
    }

    // The writes run in order and the first failure skips the rest: a vault error leaves the
    // account list untouched, and the servers are saved only once the account they belong to is
    // recorded.
    auto stored = co_await app.runtime().run_blocking([&]() -> Status {
        VRK_TRY(secrets::vault_put_credentials(services.sign_in_vault(), "account:" + account_id, credentials));
        VRK_TRY(mail::insert_account(state.store(), account_id, provider, email, text::trim(label)));
        if (own_servers) VRK_TRY(mail::save_account_servers(state.store(), account_id, *own_servers));
        return {};
    });
    if (!stored) co_return std::move(stored).error();

    // Comes after the writes because the started tasks look the mailbox up by its id.
    start_mailbox_work(app, account_id);
    // Only a custom mailbox can get here. The search runs detached, so the caller has its account
    // id without waiting for it and its outcome does not change the answer.
    if (own_servers && !own_servers->caldav.empty())
        boost::asio::co_spawn(app.runtime().executor(),
                              commands::discover_calendar_after_sign_in(app, account_id, password, own_servers->caldav),
                              boost::asio::detached);
    co_return account_id;
}

boost::asio::awaitable<Status> update_mailbox_password(const shell::AppHandle& app, shell::AppState& state,
                                                       std::string account_id, std::string password) {
    const SignInServices& services = sign_in_services(app);
    // The id alone is given, so the stored record supplies the provider and address for the login;
    // an unknown id fails here, before any connection.
    auto account = co_await app.runtime().run_blocking([&] { return mail::find_account(state.store(), account_id); });
    if (!account) co_return std::move(account).error();
    const secrets::Credentials credentials = secrets::AppPassword{mail::clean_password(account->provider, password, false)};
    auto opens = co_await services.check_login(account->provider, account->email, imap_auth_of(credentials));
    // The old password stays in the vault on a failed login. Unlike when adding a mailbox, a busy
    // server gets no exception here and the error goes back unclassified.
    if (!opens) co_return std::move(opens).error();
    auto stored = co_await app.runtime().run_blocking([&]() -> Status {
        // Stored before the status is cleared, so a failed vault write leaves the previous sync
        // status in place. The key is the one used when the mailbox was added, so the new password
        // takes the place of what was there.
        VRK_TRY(secrets::vault_put_credentials(services.sign_in_vault(), "account:" + account->id, credentials));
        return mail::set_sync_status(state.store(), account->id, std::nullopt);
    });
    if (!stored) co_return std::move(stored).error();
    // Only a synchronisation is started: a watcher already running asks for credentials anew at
    // each connection attempt.
    spawn_account_sync(app, account->id);
    co_return Status{};
}

}  // namespace vrk::accounts
