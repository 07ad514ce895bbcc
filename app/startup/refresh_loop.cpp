/*
 * Runs the periodic refresh as one chain of coroutines. refresh_loop alternates run_refresh_pass
 * with a wait, and the pass calls whatever steps its RefreshSteps holds, one at a time.
 * refresh_steps fills that table with thin adapters over the subsystems; those that need the
 * AppState look it up at each call, and those that can fail reduce the subsystem's answer to a
 * Status, so the pass knows only success or a text to log. Clock and wait come in as functions
 * too, and the short overload supplies the real ones.
 */
#include "app/startup/refresh_loop.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/chats/session_restore.hpp"
#include "app/accounts/account_sync.hpp"
#include "app/book/book_sync.hpp"
#include "app/calendar/caldav_sync.hpp"
#include "app/letters/letter_moves.hpp"
#include "core/log/module_log.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::startup {
namespace {

// The ids in the store's order; a listing that fails counts as none.
boost::asio::awaitable<std::vector<std::string>> account_ids(const shell::AppHandle& app) {
    // Also the answer when there is no AppState: the per-account steps then have nothing to go
    // through.
    std::vector<std::string> ids;
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return ids;
    auto accounts = co_await app.runtime().run_blocking([state] { return mail::list_accounts(state->store()); });
    if (!accounts) co_return ids;
    for (auto& account : *accounts) ids.push_back(std::move(account.id));
    co_return ids;
}

}  // namespace

RefreshSteps refresh_steps() {
    // sync_chat_meetings, org_refresh_info, refresh_people_directory and publish_busy_times stay
    // empty here. The pass therefore tests a step before calling it, since calling an empty
    // std::function throws.
    RefreshSteps steps;
    steps.sync_account = [](const shell::AppHandle& app, const std::string& account) -> boost::asio::awaitable<Status> {
        auto* state = app.managed().find<shell::AppState>();
        // No AppState means nothing to synchronise; it counts as success, so the pass logs no
        // failure for it.
        if (!state) co_return Status{};
        auto synced = co_await accounts::sync_account_now(app, *state, account);
        if (!synced) co_return std::move(synced).error();
        co_return Status{};
    };
    steps.execute_moves = [](const shell::AppHandle& app) { return letters::carry_out_moves(app, std::nullopt); };
    steps.check_saved_chat_session = [](const shell::AppHandle& app, const std::string& account) {
        return chats::check_saved_chat_session(app, account);
    };
    steps.caldav_sync_all = [](const shell::AppHandle& app) -> boost::asio::awaitable<Status> {
        auto* state = app.managed().find<shell::AppState>();
        if (!state) co_return Status{};
        auto synced = co_await calendar::caldav_sync_all(app, *state);
        if (!synced) co_return std::move(synced).error();
        co_return Status{};
    };
    steps.book_sync_all = [](const shell::AppHandle& app) -> boost::asio::awaitable<Status> {
        auto* state = app.managed().find<shell::AppState>();
        if (!state) co_return Status{};
        auto synced = co_await book::book_sync_account(app, *state, secrets::app_vault(), std::nullopt, false);
        if (!synced) co_return std::move(synced).error();
        co_return Status{};
    };
    return steps;
}

boost::asio::awaitable<void> run_refresh_pass(shell::AppHandle app, const RefreshSteps& steps) {
    auto logger = log::module_logger("vrk_lib::background");
    if (steps.sync_account) {
        const auto ids = co_await account_ids(app);
        for (const auto& account : ids) {
            auto synced = co_await steps.sync_account(app, account);
            if (!synced) logger->warn("синхронизация {}: {}", account, synced.error().text());
        }
    }
    if (steps.execute_moves) co_await steps.execute_moves(app);
    // Listed anew: the mailbox syncs and moves above may take long, and an account added or
    // removed meanwhile is to be seen by the steps below.
    const auto ids = co_await account_ids(app);
    for (const auto& account : ids) {
        if (steps.sync_chat_meetings) co_await steps.sync_chat_meetings(app, account);
        if (steps.check_saved_chat_session) co_await steps.check_saved_chat_session(app, account);
        if (steps.org_refresh_info) co_await steps.org_refresh_info(app, account);
        if (steps.refresh_people_directory) {
            auto refreshed = co_await steps.refresh_people_directory(app, account);
            if (!refreshed) logger->info("справочник {}: {}", account, refreshed.error().text());
        }
    }
    if (steps.caldav_sync_all) {
        auto synced = co_await steps.caldav_sync_all(app);
        if (!synced) logger->warn("календарь: {}", synced.error().text());
    }
    if (steps.publish_busy_times) co_await steps.publish_busy_times(app);
    if (steps.book_sync_all) {
        auto synced = co_await steps.book_sync_all(app);
        if (!synced) logger->info("контакты: {}", synced.error().text());
    }
}

boost::asio::awaitable<void> refresh_loop(shell::AppHandle app, RefreshSteps steps, Now now, WaitUntil wait_until) {
    for (;;) {
        co_await run_refresh_pass(app, steps);
        // Read after the pass, so the pause is a full period: a pass that starts at second 0 and
        // ends at 40 is followed by the next at 340, not at 300.
        const auto next = now() + kRefreshPeriod;
        const bool go_on = co_await wait_until(next);
        if (!go_on) co_return;
    }
}

boost::asio::awaitable<void> refresh_loop(shell::AppHandle app) {
    WaitUntil timer_wait = [](std::chrono::steady_clock::time_point due) -> boost::asio::awaitable<bool> {
        // The deadline is absolute, and one already past completes at once. This wait never
        // answers false: if the timer is cancelled, use_awaitable throws, and the loop is left by
        // the exception.
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, due);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_return true;
    };
    co_await refresh_loop(app, refresh_steps(), [] { return std::chrono::steady_clock::now(); }, std::move(timer_wait));
}

}  // namespace vrk::startup
