// The background sender of the send-later queue: every 30 seconds, the first
// time at once, it claims the letters whose time has come and sends each in a
// task of its own. Sending and recording the outcome are letter_sending.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>

#include "app/shell/app_handle.hpp"

namespace vrk::startup {

inline constexpr std::chrono::seconds kSendTick{30};

// Waits one tick; false when the loop is to end.
using WaitTick = std::function<boost::asio::awaitable<bool>(std::chrono::seconds)>;

boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app, WaitTick wait);
// With the runtime's timer, for the life of the process.
boost::asio::awaitable<void> scheduled_sender(shell::AppHandle app);

}  // namespace vrk::startup
