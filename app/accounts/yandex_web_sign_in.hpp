// Connecting a Yandex mailbox through the organisation's web version, which
// holds the Yandex client registration: the web version starts the sign-in,
// the browser comes back to a loopback listener with a one-time key, and the
// key buys the mailbox's address and tokens. The web version's address is
// remembered as "oauth_via:" + the account id, so that its tokens are renewed
// there too (fresh_credentials.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::accounts {

// The web version named by the organisation's service of the address, of an
// organisation connection or of the configured server, asked in that order.
boost::asio::awaitable<std::optional<std::string>> find_web_version(const shell::AppHandle& app,
                                                                    const shell::AppState& state, std::string email);

// The body of `connect_yandex`: the new account id, or the failure the user
// reads (see the texts in the definition). The typed address may be empty;
// a typed one must be the one Yandex answers.
boost::asio::awaitable<Result<std::string>> yandex_web_sign_in(const shell::AppHandle& app, shell::AppState& state,
                                                               std::string email, std::string label);

}  // namespace vrk::accounts
