// The new-mail watch of one mailbox: an IMAP connection kept in IDLE on the
// inbox (or, on a server without IDLE, asked for news every five minutes) that
// calls for a synchronisation whenever the server reports a change, and that
// reconnects with a growing delay after any failure. Which mailboxes have a
// watcher running is idle_watchers.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"

namespace vrk::accounts {

// What the watcher needs of the application around it.
struct IdleWatchHooks {
    // The mailbox's record; nothing when it no longer exists or the account
    // list cannot be read, which ends the watcher.
    std::function<boost::asio::awaitable<std::optional<mail::AccountSummary>>(const std::string& account_id)>
        find_account;
    // The mailbox's sign-in, refreshed first when its token is due.
    std::function<boost::asio::awaitable<Result<mail::ImapAuth>>(const mail::AccountSummary&)> fresh_credentials;
    // Called each time the server reported a change of the inbox.
    std::function<void()> on_change;
    // The wait before the next attempt, and between two looks for news on a
    // server without IDLE, in whole seconds; a timer when empty.
    std::function<boost::asio::awaitable<void>(std::uint64_t seconds)> pause;
    // The monotonic clock that tells a working connection from a quick
    // failure; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> now;
    // The seconds of the connection's step deadlines, of its waits for a
    // place, and of the IDLE renewal.
    mail::ImapPace pace;
};

// The watcher's constants, in seconds.
inline constexpr std::uint64_t kIdleRenewSeconds = 540;
inline constexpr std::uint64_t kWorkingConnectionSeconds = 60;
inline constexpr std::uint64_t kShortReconnectSeconds = 2;
inline constexpr std::uint64_t kFirstReconnectDelay = 10;
inline constexpr std::uint64_t kReconnectDelayCap = 300;
// A server without IDLE is asked for news (NOOP) this often; the periodic
// synchronisation runs as often, so polling faster would only add load.
inline constexpr std::uint64_t kPollSeconds = 300;

// Runs until, at the start of a connection attempt, the mailbox cannot be
// found or is a demo mailbox, or until the task is cancelled. Sends no event
// and shows no failure; each failure is one log line of the module "idle".
// The task must run on a strand (see idle_round).
boost::asio::awaitable<void> idle_watch(std::string account_id, IdleWatchHooks hooks);

}  // namespace vrk::accounts
