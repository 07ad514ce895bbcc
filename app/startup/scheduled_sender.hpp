// The background sender of the send-later queue: every 30 seconds (a session
// driven by a test may shorten the tick), the first time at once, it claims the
// letters whose time has come and sends each in a task of its own. Sending and
// recording the outcome are letter_sending.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>

#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"

namespace vrk::startup {

inline constexpr std::chrono::seconds kSendTick{30};

// The tick from now on, for the whole process; only a session started by a
// test sets it, before the background tasks start. Below one second is refused.
Status set_send_tick(std::chrono::seconds tick);
std::chrono::seconds send_tick();

// Waits one tick; false when the loop is to end.
using WaitTick = std::function<boost::asio::awaitable<bool>(std::chrono::seconds)>;

boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app, WaitTick wait);
// With the runtime's timer, for the life of the process.
boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app);

}  // namespace vrk::startup
