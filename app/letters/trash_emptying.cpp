// One session per mailbox, ended with LOGOUT before the next one opens. The
// store lock is held only inside the two store jobs, never while a server is
// contacted.
#include "app/letters/trash_emptying.hpp"

#include "app/accounts/account_sync.hpp"
#include "app/accounts/account_sync_guard.hpp"
#include "app/accounts/account_sync_services.hpp"
#include "app/letters/letter_moves.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/events/emit.hpp"
#include "core/events/event_names.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/accounts/folder_bookkeeping.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/moves.hpp"
#include "core/sync/account_servers.hpp"

namespace vrk::letters {
namespace {

namespace asio = boost::asio;

asio::awaitable<Status> empty_server_trash(const shell::AppHandle& app,
                                           const mail::AccountSummary& account) {
    auto auth = co_await accounts::account_sync_services(app).sign_in(app, account);
    if (!auth) co_return std::move(auth).error();
    auto servers = sync::account_servers_or_error(account.provider, account.email);
    if (!servers) co_return std::move(servers).error();
    const mail::ImapPace pace = move_services(app).pace;
    auto session = co_await mail::imap_connect(servers->imap_host, servers->imap_port,
                                               account.email, std::move(*auth), pace);
    if (!session) co_return std::move(session).error();
    auto emptied = co_await mail::empty_trash_folder(*session);
    co_await mail::imap_logout(*session, pace);
    co_return emptied;
}

// The servers' trash first, then the store, for the mailboxes whose turns the
// caller holds.
asio::awaitable<Result<std::uint64_t>> empty_held_mailboxes(const shell::AppHandle& app, shell::AppState& state,
                                                            const std::vector<mail::AccountSummary>& accounts,
                                                            const std::optional<std::string>& account_id) {
    for (const auto& account : accounts) {
        if (account_id && account.id != *account_id) continue;
        if (account.provider == mail::MailProvider::Demo) continue;
        auto emptied = co_await empty_server_trash(app, account);
        if (!emptied) co_return std::move(emptied).error();
    }
    co_return co_await shell::run_blocking(app.runtime(), [&]() -> Result<std::uint64_t> {
        return mail::purge_trash_mail(
            state.store(),
            account_id ? std::optional<std::string_view>(*account_id) : std::nullopt);
    });
}

}  // namespace

asio::awaitable<Result<std::uint64_t>> empty_trash(const shell::AppHandle& app,
                                                   shell::AppState& state,
                                                   std::optional<std::string> account_id) {
    co_await carry_out_moves(app, std::nullopt);

    auto accounts = co_await shell::run_blocking(
        app.runtime(), [&] { return mail::list_accounts(state.store()); });
    if (!accounts) co_return std::move(accounts).error();
    // A synchronisation that listed the trash before the server emptied it
    // would store again what this call takes out of the store: each mailbox's
    // running one (the move pass above may have started it) ends first, and
    // none starts until the store is emptied too.
    std::vector<std::string> held_ids;
    std::vector<accounts::AccountSyncGuard> held;
    for (const auto& account : *accounts) {
        if (account_id && account.id != *account_id) continue;
        held.push_back(co_await accounts::wait_account_sync(state, account.id));
        held_ids.push_back(account.id);
    }
    auto purged = co_await empty_held_mailboxes(app, state, *accounts, account_id);
    held.clear();
    // Runs asked for meanwhile found the mailbox held and were left for later.
    for (const auto& id : held_ids)
        if (state.sync_again().erase(id)) accounts::spawn_account_sync(app, id);
    if (!purged) co_return std::move(purged).error();
    (void)events::emit_i64_event(app.events(), events::names::kMailUpdated, *purged);
    co_return *purged;
}

}  // namespace vrk::letters
