// Keeping a mailbox's new organisation session: in the vault, in the
// application state's organisation map, and announced with "org-status".
// Obtaining the session is the sign-in's; forgetting it is org_session_reset.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/secrets/org_session.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::org {

// The vault's failure when it refuses the session; the map and the event
// follow only a stored session.
boost::asio::awaitable<Status> save_org_session(shell::AppHandle app, secrets::OrgSession session);

}  // namespace vrk::org
