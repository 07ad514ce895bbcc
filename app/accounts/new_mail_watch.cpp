// One attempt connects, selects the inbox and idles (or polls) until something
// fails; the loop around it decides how long to wait before the next one. A
// connection that worked for a minute or more counts as a routine drop and
// is retried almost at once; quick failures back off up to five minutes.
#include "app/accounts/new_mail_watch.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <utility>

#include "core/log/module_log.hpp"
#include "core/mail/imap/connect.hpp"
#include "core/mail/imap/folder_commands.hpp"
#include "core/mail/imap/idle.hpp"
#include "core/sync/account_servers.hpp"

namespace vrk::accounts {
namespace {

namespace asio = boost::asio;

constexpr std::uint64_t kSelectSeconds = 60;

asio::awaitable<bool> cancelled() {
    co_return (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none;
}

// Connects, selects "INBOX" and idles, or polls where the server offers no
// IDLE (sending IDLE there only earns a refusal and a reconnection, for ever);
// gives the failure that ended it.
asio::awaitable<CoreError> watch_connection(const mail::AccountSummary& account, IdleWatchHooks& hooks) {
    auto auth = co_await hooks.fresh_credentials(account);
    if (!auth) co_return std::move(auth).error();
    auto servers = sync::account_servers_or_error(account.provider, account.email);
    if (!servers) co_return std::move(servers).error();
    auto session = co_await mail::connect_limited(servers->imap_host, servers->imap_port, account.email,
                                                  std::move(*auth), hooks.pace);
    if (!session) co_return std::move(session).error();
    auto selected = co_await mail::timed_step("выбор папки", kSelectSeconds, mail::select_folder(*session, "INBOX"),
                                              hooks.pace.step);
    if (!selected) co_return std::move(selected).error();
    auto idles = co_await mail::timed_step("CAPABILITY", kSelectSeconds, mail::offers_capability(*session, "IDLE"),
                                           hooks.pace.step);
    if (!idles) co_return std::move(idles).error();
    for (;;) {
        Result<mail::IdleEnd> round = mail::IdleEnd::Renewed;
        if (*idles) {
            round = co_await mail::idle_round(*session, kIdleRenewSeconds, hooks.pace);
        } else {
            co_await hooks.pause(kPollSeconds);
            if (co_await cancelled()) co_return CoreError::io("остановлено");
            round = co_await mail::noop_round(*session, hooks.pace);
        }
        if (!round) co_return std::move(round).error();
        // The watcher goes straight back to IDLE; the synchronisation runs apart.
        if (*round == mail::IdleEnd::Changed && hooks.on_change) hooks.on_change();
    }
}

void fill_defaults(IdleWatchHooks& hooks) {
    if (!hooks.pause) {
        hooks.pause = [second = hooks.pace.wait](std::uint64_t seconds) -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor,
                                     second * static_cast<mail::DeadlineSecond::rep>(seconds));
            co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        };
    }
    if (!hooks.now) hooks.now = [] { return std::chrono::steady_clock::now(); };
}

}  // namespace

asio::awaitable<void> idle_watch(std::string account_id, IdleWatchHooks hooks) {
    fill_defaults(hooks);
    const auto log = log::module_logger("idle");
    std::uint64_t delay = kFirstReconnectDelay;
    for (;;) {
        auto account = co_await hooks.find_account(account_id);
        if (!account || account->provider == mail::MailProvider::Demo) co_return;
        const auto attempt_started = hooks.now();
        const CoreError failure = co_await watch_connection(*account, hooks);
        // A stopped watcher says nothing of the connection it was told to drop.
        if (co_await cancelled()) co_return;
        if (hooks.now() - attempt_started >= std::chrono::seconds(kWorkingConnectionSeconds)) {
            delay = kFirstReconnectDelay;
            log->debug("IDLE {}: {}; переподключение", account_id, failure.text());
            co_await hooks.pause(kShortReconnectSeconds);
        } else {
            log->info("IDLE {}: {}; переподключение через {} с", account_id, failure.text(), delay);
            co_await hooks.pause(delay);
        }
        if (co_await cancelled()) co_return;
        delay = std::min(2 * delay, kReconnectDelayCap);
    }
}

}  // namespace vrk::accounts
