// Connecting mailboxes' chats with their bookkeeping: one attempt's outcome
// becomes the mailbox's status and skip entry, and the pass over all mailboxes
// connects those that may be connected. The attempt itself is
// mailbox_connection.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::chats {

// A skipped mailbox gets an automatic skip and state "none" with the reason;
// a sign-in the user cancelled a manual skip and state "off" (and success);
// any other failure state "relogin" with its text, a retry later (unless one
// waits already), and is answered.
boost::asio::awaitable<Status> run_chat_connect(shell::AppHandle app, mail::AccountSummary account,
                                                std::string service);

// The same for a mailbox named by id, in the background: a mailbox gone from
// the store is left alone, and a failure has already been shown in its status.
boost::asio::awaitable<void> run_chat_connect_by_id(shell::AppHandle app, std::string account_id);

// How long the retry after the n-th failure in a row waits: a network trouble
// (named in `error`) soon and then less often, up to four minutes; anything
// else a quarter of an hour, as it will not mend itself quickly.
std::chrono::seconds chat_retry_delay(int n, std::string_view error);

// Every chat mailbox not connected and without an attempt under way: one
// switched off by the user shows "off", one skipped automatically less than a
// day ago shows "none" (unless `retry_auto_skips`); the others are connected,
// all at once. The `excluded` mailboxes are passed over. Waits for them all;
// never fails.
boost::asio::awaitable<void> connect_all_chats(shell::AppHandle app, bool retry_auto_skips,
                                               std::vector<std::string> excluded = {});

// Starts the tasks at once on the runtime and ends when the last one has.
boost::asio::awaitable<void> run_side_by_side(shell::AppHandle app, std::vector<boost::asio::awaitable<void>> tasks);

// The background work of `chat_connect_all` and `chat_set_service`: the
// mailboxes whose session is on another server move, then all are connected.
void start_connect_all(const shell::AppHandle& app);

}  // namespace vrk::chats
