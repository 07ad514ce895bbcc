/*
 * Links a mailbox to its calendar server in a fixed order: find the account, choose the server,
 * search it for calendars, then keep the password, save the link and run a first sync. Each step
 * up to the saving ends the work with its error, so the vault and the store are written after the
 * server has answered. The blocking vault and store calls run through run_blocking, while the
 * server search is awaited directly. The sign-in task wraps the same path and turns a failure into
 * a log line.
 */
#include "app/commands/calendar_discovery.hpp"

#include <utility>

#include "app/accounts/sign_in_services.hpp"
#include "app/calendar/caldav_sync.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/calendar/caldav/discovery.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/providers/provider_servers.hpp"
#include "core/text/unicode.hpp"

namespace vrk::commands {
namespace {

namespace caldav = calendar::caldav;
using boost::asio::awaitable;

// The server the user gave, else the one the provider is known to use.
Result<std::string> caldav_server(const mail::AccountSummary& account,
                                  const std::optional<std::string>& url) {
    // A url of nothing but white space counts as not given, so an empty form field falls through
    // to the provider's address.
    if (url && !text::trim(*url).empty()) return *url;
    // Both an unknown provider and a known one with a blank calendar address end in the error
    // below, which asks the user for the address.
    if (auto servers = mail::provider_servers(account.provider, account.email);
        servers && !text::trim(servers->caldav).empty())
        return servers->caldav;
    return CoreError::auth(
        "укажите адрес сервера календаря (CalDAV) — его сообщает почтовый сервис или "
        "администратор");
}

}  // namespace

// The strings are taken by value because the coroutine outlives the call that starts it. state and
// vault are references and must live until it finishes.
awaitable<Result<caldav::CalDavAccount>> caldav_discover(
    shell::AppHandle app, shell::AppState& state, secrets::Vault& vault, std::string account_id,
    std::string password, std::optional<std::string> url) {
    shell::Runtime& runtime = app.runtime();
    store::Store& store = state.store();

    auto account = co_await shell::run_blocking(runtime, [&] { return mail::find_account(store, account_id); });
    if (!account.ok()) co_return std::move(account).error();

    auto server = caldav_server(*account, url);
    if (!server.ok()) co_return std::move(server).error();
    // One prepared password serves both the search and the vault, so what is stored is exactly
    // what the server was asked with.
    const std::string dav_password = caldav::caldav_password(password);
    auto client = caldav::dav_http_client(*server, account->email, dav_password);
    if (!client.ok()) co_return std::move(client).error();

    auto calendars = co_await caldav::discover_calendars(*client);
    if (!calendars.ok()) co_return std::move(calendars).error();

    // The password is kept before the link is saved. If the saving then fails, the leftover is a
    // password without a link, which caldav_access treats as no calendar; the reverse order could
    // leave an enabled link without its password.
    auto kept = co_await shell::run_blocking(runtime, [&] {
        return secrets::vault_put_string(vault, "caldav:" + account_id, dav_password);
    });
    if (!kept.ok()) co_return std::move(kept).error();
    auto saved = co_await shell::run_blocking(runtime, [&] {
        return caldav::save_caldav_account(store, account_id, *server, account->email, *calendars);
    });
    if (!saved.ok()) co_return std::move(saved).error();
    // A first sync that fails leaves the link as saved; the next pass tries again.
    (void)co_await calendar::sync_caldav_account(app, state, account_id);

    // The answer is read from the store after the sync, not put together from the calendars found
    // above, so it shows the link as it stands now.
    auto links =
        co_await shell::run_blocking(runtime, [&] { return caldav::list_caldav_accounts(store); });
    if (!links.ok()) co_return std::move(links).error();
    for (auto& link : *links)
        if (link.account_id == account_id) co_return std::move(link);
    co_return caldav::CalDavAccount{};
}

awaitable<Result<caldav::CalDavAccount>> caldav_discover(shell::AppHandle app,
                                                         shell::AppState& state,
                                                         std::string account_id,
                                                         std::string password,
                                                         std::optional<std::string> url) {
    // This overload is no coroutine: it looks up the vault at once and returns the other
    // overload's awaitable, whose work begins when the caller awaits it.
    return caldav_discover(app, state, accounts::sign_in_services(app).sign_in_vault(), std::move(account_id),
                           std::move(password), std::move(url));
}

awaitable<void> discover_calendar_after_sign_in(shell::AppHandle app, std::string account_id,
                                                std::string password,
                                                std::optional<std::string> url) {
    // Set-up registers the state before any command can sign in a mailbox.
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    // account_id is copied, not moved, because the log line below still needs it.
    auto found =
        co_await caldav_discover(app, *state, account_id, std::move(password), std::move(url));
    if (!found.ok())
        log::module_logger("vrk_lib::commands")
            ->info("календарь {}: {}", account_id, found.error().text());
}

}  // namespace vrk::commands
