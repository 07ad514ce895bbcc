// The organisation half of the start-up connection: every mailbox's saved
// organisation session goes back into the organisation map, and the mailbox's
// organisation work starts again. Restoring the chat sessions waits for the
// chat client.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"

namespace vrk::startup {

// What starts a mailbox's organisation work once its session is back.
using AfterOrgConnect = std::function<void(shell::AppHandle, const std::string& account_id)>;

// For each stored mailbox in order: reads "org:session:<id>" on the blocking
// pool; a session that is absent or cannot be read is passed over silently.
// Otherwise writes the mailbox's space domains, puts the session into the
// organisation map (replacing an older one) and calls `after_connect`.
boost::asio::awaitable<void> restore_org_sessions(shell::AppHandle app, secrets::Vault& vault,
                                                  AfterOrgConnect after_connect);

}  // namespace vrk::startup
