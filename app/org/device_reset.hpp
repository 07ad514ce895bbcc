// Starting again as on a new device: every mailbox forgotten, the chat list at
// its defaults and the store emptied but for the user's switches. Models,
// appearance, the device link and the log stay. The confirmation is the page's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"

namespace vrk::org {

// In order: reads the mailboxes (a failure is the answer, nothing changed);
// forgets each as its removal does (a failure is logged and the next one
// goes on); resets the chat list, keeping the organisation server's address
// unless `forget_server`; empties the store. Nothing done is undone when a
// later step fails. On success emits "contacts-updated", then
// "proposals-updated".
boost::asio::awaitable<Status> reset_device(const shell::AppHandle& app, shell::AppState& state, bool forget_server);

}  // namespace vrk::org
