// Waiting for the chat service's login code during a mailbox's sign-in: the
// code letter is looked for in the mailbox itself (inbox, later also junk) and
// in the letters the mail synchronisation has already stored, and the user may
// type the code or cancel meanwhile (`chat_submit_code`, `chat_cancel_code`).
// The mailbox's chat status shows the wait. Sending the code is the sign-in's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <set>
#include <string>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::chats {

// The wait of one login-code request, asked at `since` (Unix seconds), for a
// code from the sender `from` that is not in `tried` (a typed code is taken
// as it is). Fails with "подключение отменено" when the user cancels and
// after nine minutes without a code.
struct LoginCodeWait {
    mail::AccountSummary account;
    std::string address;
    std::string from;
    std::int64_t since = 0;
    std::set<std::string> tried;
};

boost::asio::awaitable<Result<std::string>> wait_login_code(shell::AppHandle app, LoginCodeWait wait);

// The six digits of a typed code, or the refusal the user reads.
Result<std::string> typed_login_code(std::string_view typed);

inline constexpr const char* kSignInCancelled = "подключение отменено";

}  // namespace vrk::chats
