// The thread the application's configuration is produced on: its own, with
// an 8 MiB stack, joined at once, so that building large tables never depends
// on the size of the main thread's stack. What is produced is the caller's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vrk::startup {

inline constexpr std::size_t kConfigurationStackBytes = 8 * 1024 * 1024;

// Runs `produce` there and waits for it. Nothing when it returned, or the
// line to end the start with when it failed by a fault. A thread that cannot be
// started is a fault of the start itself: it throws
// "unable to create thread with 8MiB stack".
std::optional<std::string> run_on_configuration_thread(const std::function<void()>& produce);

}  // namespace vrk::startup
