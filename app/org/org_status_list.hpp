// How each mailbox stands with its organisation, as the organisation status
// commands answer it: read from the application state's organisation map,
// never changed here. Refreshing what the organisation server says is not here.
#pragma once

#include <vector>

#include "app/records/org_status.hpp"
#include "app/shell/app_state.hpp"

namespace vrk::org {

// One entry per mailbox in the store's account order; a mailbox without a
// session is listed as not connected. Never fails: a store that cannot be
// read gives no entries. Blocking (a store read).
std::vector<records::OrgStatus> org_status_list(const shell::AppState& state);

}  // namespace vrk::org
