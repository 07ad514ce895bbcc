// One session per mailbox, ended with LOGOUT before the next one opens. The
// store lock is held only inside the two store jobs, never while a server is
// contacted.
#include "app/letters/trash_emptying.hpp"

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

}  // namespace

asio::awaitable<Result<std::uint64_t>> empty_trash(const shell::AppHandle& app,
                                                   shell::AppState& state,
                                                   std::optional<std::string> account_id) {
    co_await carry_out_moves(app, std::nullopt);

    auto accounts = co_await shell::run_blocking(
        app.runtime(), [&] { return mail::list_accounts(state.store()); });
    if (!accounts) co_return std::move(accounts).error();
    for (const auto& account : *accounts) {
        if (account_id && account.id != *account_id) continue;
        if (account.provider == mail::MailProvider::Demo) continue;
        auto emptied = co_await empty_server_trash(app, account);
        if (!emptied) co_return std::move(emptied).error();
    }
    auto purged = co_await shell::run_blocking(app.runtime(), [&]() -> Result<std::uint64_t> {
        return mail::purge_trash_mail(
            state.store(),
            account_id ? std::optional<std::string_view>(*account_id) : std::nullopt);
    });
    if (!purged) co_return std::move(purged).error();
    (void)events::emit_i64_event(app.events(), events::names::kMailUpdated, *purged);
    co_return *purged;
}

}  // namespace vrk::letters
