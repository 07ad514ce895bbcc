// Whether reminders can reach the user outside this program: the organisation
// server's notification status (its Telegram link and chat), asked of the
// first personal or space session. Linking Telegram and relaying reminders
// are not here.
#pragma once

#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::org {

// Without a usable organisation session: {"connected": false} and nothing is
// sent. Otherwise the server's answer (null read as {}) with "connected" true
// and "email" the session's address written over whatever it said; a failed
// request, or an answer that is no object, is the answer's error. Blocking.
Result<json::Value> notify_status(const shell::AppState& state);

}  // namespace vrk::org
