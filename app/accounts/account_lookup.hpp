// The stored mail account of an id, looked up from an asynchronous task: the
// store read runs on the blocking pool and holds the store lock only for
// itself. What the caller does with the account is its own business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"

namespace vrk::accounts {

// An id that no stored account has: "не найдено: " + the id.
boost::asio::awaitable<Result<mail::AccountSummary>> find_account(const shell::AppHandle& app,
                                                                  shell::AppState& state,
                                                                  const std::string& account_id);

}  // namespace vrk::accounts
