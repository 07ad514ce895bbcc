/*
 * Drives connection attempts and decides what follows each one. A pass filters out the mailboxes
 * that are excluded, connected, busy or held back by a skip and runs the rest side by side. Each
 * goes by id to run_chat_connect, which turns the outcome into a status and, after a failure,
 * plans a retry that returns through the same by-id path. ChatState ties the steps together with
 * its connected and connecting marks, skip list and retry counts.
 */
#include "app/chats/connect_all.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/chats/chat_connect_services.hpp"
#include "app/chats/chat_state.hpp"
#include "app/chats/chat_status_events.hpp"
#include "app/chats/login_code_wait.hpp"
#include "app/chats/mailbox_connection.hpp"
#include "app/chats/server_change.hpp"
#include "app/shell/app_state.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chats {
namespace {

namespace asio = boost::asio;

// An automatic skip is tried again by the next pass after a day, in case the
// organisation has made room for the address meanwhile.
constexpr std::int64_t kAutoSkipKeptMs = 86'400'000;

// With doubling, network failures in a row wait 15, 30, 60, 120 and then 240 seconds, where the
// delay stays.
constexpr std::chrono::seconds kFirstNetworkRetry{15};
constexpr std::chrono::seconds kLongestNetworkRetry{240};
constexpr std::chrono::seconds kOtherRetry{900};

// Declared ahead because run_chat_connect calls it, while its definition leads back to
// run_chat_connect through the retry coroutine.
void schedule_chat_retry(const shell::AppHandle& app, ChatState& cs, const std::string& account_id,
                         const std::string& error);

// Replaces any earlier entry of the mailbox, so the age of an automatic skip is counted from the
// latest attempt.
void record_skip(const shell::AppHandle& app, ChatState& cs, const std::string& account_id, chat::Skip skip) {
    cs.update_chat_list([&](chat::ChatsFile& list) { list.skipped[account_id] = std::move(skip); });
    cs.save_chat_list();
}

}  // namespace

asio::awaitable<Status> run_chat_connect(shell::AppHandle app, mail::AccountSummary account, std::string service) {
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return Status{};
    // Passing true asks for chats, so a successful outcome is Connected or Skipped; OrgOnly is
    // given only to callers that pass false.
    auto outcome = co_await connect_mailbox_once(app, account, std::move(service), true);
    const auto now = chat_connect_services(app).now_ms();
    // Clears the note too, or the hint to type the code, set during the code wait, would stay
    // beside the final state.
    const auto status = [&](const char* state, std::string error) {
        set_chat_status(app, *cs, account.id, [&](ChatBoxStatus& s) {
            if (!account.email.empty()) s.email = account.email;
            s.state = state;
            s.note.clear();
            s.error = std::move(error);
        });
    };
    if (outcome) {
        // Connected writes no status here; it only drops the mailbox's retry count, so that a
        // later failure does not inherit the long delay of an earlier series.
        if (outcome->kind == ConnectOutcome::Kind::Connected) cs->forget_retries(account.id);
        if (outcome->kind == ConnectOutcome::Kind::Skipped) {
            record_skip(app, *cs, account.id, {.at = now, .reason = outcome->reason, .manual = false});
            status("none", outcome->reason);
        }
        co_return Status{};
    }
    const std::string text = outcome.error().text();
    // The code wait reports a cancellation as an ordinary chat error, so it is told apart by its
    // text. Searching for the text, not comparing the whole, still finds it when other words
    // surround it. The skip is marked manual so that neither connect_all_chats nor a waiting retry
    // starts the sign-in again.
    if (text.find(kSignInCancelled) != std::string::npos) {
        record_skip(app, *cs, account.id, {.at = now, .reason = "", .manual = true});
        status("off", "");
        co_return Status{};
    }
    status("relogin", text);
    schedule_chat_retry(app, *cs, account.id, text);
    co_return std::move(outcome).error();
}

// Chooses the delay from words found in the error text, then doubles it once for each failure
// after the first. For a timeout with n = 3, two doublings take 15 seconds to 60; with n = 5 the
// delay reaches 240. Without a network word n plays no part.
std::chrono::seconds chat_retry_delay(int n, std::string_view error) {
    // These must be in lower case, as they are compared with the lowered error text. The Russian
    // stem is cut short so that it matches the word's different endings.
    static constexpr std::string_view kNetworkWords[] = {
        "не ответил вовремя", "недоступен", "timed out", "timeout", "connection", "соединени", "dns",
        "error sending request", "network", "сеть", "502", "503", "504"};
    const std::string lowered = text::to_lower(error);
    const bool network = std::any_of(std::begin(kNetworkWords), std::end(kNetworkWords),
                                     [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
    if (!network) return kOtherRetry;
    auto delay = kFirstNetworkRetry;
    // Testing the ceiling in the condition ends the doubling early, so a large n neither loops for
    // long nor overflows the delay.
    for (int i = 1; i < n && delay < kLongestNetworkRetry; ++i) delay *= 2;
    return std::min(delay, kLongestNetworkRetry);
}

namespace {

// The mailbox's state is read only after the pause, because it may have been connected, switched
// off or taken up by another attempt meanwhile.
asio::awaitable<void> retry_chat_connect(shell::AppHandle app, std::string account_id, std::chrono::seconds delay) {
    co_await chat_connect_services(app).pause(delay);
    auto* cs = app.managed().find<ChatState>();
    if (!cs) co_return;
    // Dropped before the early returns below; a waiting mark left standing would keep later
    // failures from planning a retry.
    cs->end_retry_wait(account_id);
    const auto skip = cs->chat_list().skipped;
    if (cs->connected(account_id) || cs->connecting(account_id)) co_return;
    // Only a manual skip stops the retry; an automatic one does not.
    if (auto it = skip.find(account_id); it != skip.end() && it->second.manual) co_return;
    co_await run_chat_connect_by_id(app, account_id);
}

void schedule_chat_retry(const shell::AppHandle& app, ChatState& cs, const std::string& account_id,
                         const std::string& error) {
    // No number means that a retry of this mailbox is waiting already, and a second one would only
    // double the attempts.
    const auto n = cs.begin_retry(account_id);
    if (!n) return;
    const auto delay = chat_retry_delay(*n, error);
    log::module_logger("chats")->info("чаты {}: повтор подключения через {} с (попытка {})", account_id,
                                      delay.count(), *n);
    asio::co_spawn(app.runtime().executor(), retry_chat_connect(app, account_id, delay), asio::detached);
}

}  // namespace

asio::awaitable<void> run_chat_connect_by_id(shell::AppHandle app, std::string account_id) {
    auto* state = app.managed().find<shell::AppState>();
    if (!state) co_return;
    // Store reads go through run_blocking so that they do not hold up the coroutine's executor.
    // The list also serves as a check that the mailbox still counts as a chat mailbox.
    auto mailboxes = co_await app.runtime().run_blocking([state] { return chat_mailboxes(state->store()); });
    for (const auto& box : mailboxes) {
        if (box.account_id != account_id) continue;
        auto account = co_await app.runtime().run_blocking(
            [state, &account_id] { return mail::find_account(state->store(), account_id); });
        // The account can vanish between the two reads; the attempt then ends without touching the
        // status.
        if (!account) co_return;
        // The empty service leaves the choice of server to the attempt: organisation session, then
        // discovery, then the configured one.
        auto connected = co_await run_chat_connect(app, std::move(*account), "");
        if (!connected)
            log::module_logger("chats")->info("чаты {}: повтор не удался: {}", box.email, connected.error().text());
        co_return;
    }
}

asio::awaitable<void> connect_all_chats(shell::AppHandle app, bool retry_auto_skips,
                                        std::vector<std::string> excluded) {
    auto* cs = app.managed().find<ChatState>();
    auto* state = app.managed().find<shell::AppState>();
    if (!cs || !state) co_return;
    auto mailboxes = co_await app.runtime().run_blocking([state] { return chat_mailboxes(state->store()); });
    const auto now = chat_connect_services(app).now_ms();
    const chat::ChatsFile list = cs->chat_list();

    std::vector<std::string> to_connect;
    for (const auto& box : mailboxes) {
        if (std::find(excluded.begin(), excluded.end(), box.account_id) != excluded.end()) continue;
        if (cs->connected(box.account_id) || cs->connecting(box.account_id)) continue;
        if (auto skip = list.skipped.find(box.account_id); skip != list.skipped.end()) {
            // A skip made 2 hours ago is 7,200,000 ms old, under the limit of 86,400,000, and
            // holds the mailbox back unless retry_auto_skips is set. One made 25 hours ago,
            // 90,000,000 ms, lets it through. A manual skip has no such age limit.
            const bool recent = now - skip->second.at < kAutoSkipKeptMs;
            if (skip->second.manual || (recent && !retry_auto_skips)) {
                set_chat_status(app, *cs, box.account_id, [&](ChatBoxStatus& s) {
                    s.state = skip->second.manual ? "off" : "none";
                    if (!skip->second.manual) s.error = skip->second.reason;
                });
                continue;
            }
        }
        to_connect.push_back(box.account_id);
    }
    // One task per mailbox, all at once; the pass ends when the last one does.
    std::vector<asio::awaitable<void>> tasks;
    // Calling the coroutine only creates it; nothing runs before run_side_by_side spawns it.
    for (const auto& id : to_connect) tasks.push_back(run_chat_connect_by_id(app, id));
    co_await run_side_by_side(app, std::move(tasks));
}

asio::awaitable<void> run_side_by_side(shell::AppHandle app, std::vector<asio::awaitable<void>> tasks) {
    auto executor = co_await asio::this_coro::executor;
    auto remaining = std::make_shared<std::size_t>(tasks.size());
    // Set to the farthest time point, the timer serves as a signal: it is cancelled when the last
    // task ends, and that wakes the waiting coroutine.
    auto finished = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    for (auto& task : tasks) {
        // The completion handler runs for a task that threw as well, and drops the exception, so
        // one failed mailbox still counts as finished and does not leave the pass waiting. The
        // countdown is posted to the waiting coroutine's executor, which the timer also uses.
        asio::co_spawn(app.runtime().executor(), std::move(task),
                       [remaining, finished, executor](std::exception_ptr) {
                           asio::post(executor, [remaining, finished] {
                               if (--*remaining == 0) finished->cancel();
                           });
                       });
    }
    // With no tasks there is no handler to cancel the timer, so waiting would never end.
    if (*remaining > 0) {
        boost::system::error_code ignored;
        // The cancellation arrives as an error code; without the redirection it would be thrown
        // out of the coroutine on a normal finish.
        co_await finished->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
}

void start_connect_all(const shell::AppHandle& app) {
    asio::co_spawn(
        app.runtime().executor(),
        [app]() -> asio::awaitable<void> {
            // Awaited first, so that the pass below judges the mailboxes by what the server move
            // has left. The pass then also tries automatic skips younger than a day.
            co_await reconnect_if_server_changed(app);
            co_await connect_all_chats(app, true);
        },
        asio::detached);
}

}  // namespace vrk::chats
