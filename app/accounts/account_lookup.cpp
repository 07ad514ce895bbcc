#include "app/accounts/account_lookup.hpp"

namespace vrk::accounts {

boost::asio::awaitable<Result<mail::AccountSummary>> find_account(const shell::AppHandle& app, shell::AppState& state,
                                                                  const std::string& account_id) {
    co_return co_await app.runtime().run_blocking([&] { return mail::find_account(state.store(), account_id); });
}

}  // namespace vrk::accounts
