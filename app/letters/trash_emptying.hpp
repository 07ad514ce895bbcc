// Emptying the trash for good: on each mailbox's server first, then in the
// store in one step. Shared boxes are never touched; demo mailboxes have no
// server and are emptied in the store only.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::letters {

// Of one account, or of every account when none is given. The moves still
// marked are carried out first, so that a letter on its way to the trash is
// in it on the server before the trash is emptied. Each mailbox's running
// synchronisation ends first and none starts until the store is emptied, so
// none stores again a letter taken out; one asked for meanwhile runs after.
// The servers are emptied one
// after another; the first failure ends the call with its error, and the store
// then keeps every letter. Answers the number of letters deleted from the
// store and sends it with "mail-updated".
boost::asio::awaitable<Result<std::uint64_t>> empty_trash(const shell::AppHandle& app,
                                                          shell::AppState& state,
                                                          std::optional<std::string> account_id);

}  // namespace vrk::letters
