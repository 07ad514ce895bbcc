// The waits of background tasks that set-up or a test may take over: a task's
// services hold a `TaskWait`, and an empty one is a timer on the task's own
// executor. What each task waits for, and how long, is the task's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>

namespace vrk::shell {

using TaskWait = std::function<boost::asio::awaitable<void>(std::chrono::seconds)>;

// Waits `delay` through `wait`, or on a timer when `wait` is empty.
boost::asio::awaitable<void> wait_for(TaskWait wait, std::chrono::seconds delay);

}  // namespace vrk::shell
