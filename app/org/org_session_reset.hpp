// Forgetting a mailbox's organisation session: what the application keeps of
// it (the space's domain rule, the vault entry, the session in the state, the
// organisation models) goes, and the front end hears "org-status". Signing in
// to an organisation again is the session commands' job.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_handle.hpp"

namespace vrk::org {

boost::asio::awaitable<void> forget_org_session(shell::AppHandle app, std::string account_id);

}  // namespace vrk::org
