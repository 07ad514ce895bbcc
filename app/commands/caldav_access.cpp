// The link and the password are read afresh on every call, so a disconnection
// or a new password counts for the very next calendar write.
#include "app/commands/caldav_access.hpp"

#include "app/accounts/sign_in_services.hpp"
#include "app/secrets/vault.hpp"
#include "app/shell/store_jobs.hpp"

namespace vrk::commands {

namespace caldav = calendar::caldav;

boost::asio::awaitable<Result<std::optional<CaldavLink>>> caldav_access(const shell::AppHandle& app,
                                                                       shell::AppState& state,
                                                                       std::string account_id) {
    auto links = co_await shell::with_store(app.runtime(), state,
                                            [](store::Store& store) { return caldav::list_caldav_accounts(store); });
    // A store that cannot be read is an error, unlike a mailbox without a link, which gives an
    // empty optional further down.
    if (!links) co_return std::move(links).error();
    std::optional<caldav::CalDavAccount> link;
    for (auto& candidate : *links)
        if (candidate.account_id == account_id && candidate.enabled) {
            // Moving out of the list is fine because the loop ends here and the list is not read
            // again. Should several enabled links match, the first one wins.
            link = std::move(candidate);
            break;
        }
    if (!link) co_return std::optional<CaldavLink>{};
    // The key must match the one caldav_discover writes and caldav_disconnect removes: for account
    // "a1" it is "caldav:a1".
    auto password =
        secrets::vault_get_string(accounts::sign_in_services(app).sign_in_vault(), "caldav:" + account_id);
    // Two cases end alike here: the vault failed to read, or it has no such entry. The double
    // dereference below relies on both having been ruled out.
    if (!password || !*password) co_return std::optional<CaldavLink>{};
    // The clock may be missing in two ways, with no CaldavClock registered or with one that holds
    // a null pointer; either way the steady clock is used.
    const auto* registered = app.managed().find<CaldavClock>();
    auto client = caldav::dav_http_client(link->url, link->username, **password,
                                          registered && registered->clock ? registered->clock : time::steady_clock());
    if (!client) co_return std::move(client).error();
    co_return std::optional<CaldavLink>{CaldavLink{std::move(*client), std::move(*link)}};
}

}  // namespace vrk::commands
