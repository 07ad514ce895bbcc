// What the new-mail watch of a mailbox calls when the server reports a
// change: a background synchronisation of that mailbox. Calls are not merged
// here; the synchronisation keeps two runs of one mailbox apart itself.
#pragma once

#include <functional>
#include <string>

#include "app/shell/app_handle.hpp"

namespace vrk::accounts {

std::function<void()> idle_change_callback(const shell::AppHandle& app, std::string account_id);

}  // namespace vrk::accounts
