/*
 * Binds its own copies of the handle and the id, so the callback can outlive the caller's
 * arguments.
 */
#include "app/accounts/idle_change_callback.hpp"

#include <utility>

#include "app/accounts/account_sync.hpp"

namespace vrk::accounts {

std::function<void()> idle_change_callback(const shell::AppHandle& app, std::string account_id) {
    return [app, id = std::move(account_id)] { spawn_account_sync(app, id); };
}

}  // namespace vrk::accounts
