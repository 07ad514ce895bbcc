// The clock that network clients wait on: pauses between attempts, watches
// over a deadline, and the readings of elapsed and wall time. One interface so
// that tests can drive every wait of a client without waiting for real; the
// program uses steady_clock(). What to wait for, and how long, is the callers'.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

namespace vrk::time {

class WaitClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~WaitClock() = default;

    // Monotonic time, for durations (latencies, idle spans).
    virtual TimePoint now() const = 0;
    // Milliseconds since the Unix epoch (UTC), for expiry instants that a peer sends.
    virtual std::int64_t unix_ms() const = 0;

    // A pause the caller decided to take, such as the wait before another
    // attempt. Cancelling the awaiting task ends it at once.
    virtual boost::asio::awaitable<void> sleep(Duration span) = 0;

    // Completes when `span` has passed; meant to race an operation that it
    // bounds, whose end cancels the watch.
    virtual boost::asio::awaitable<void> watch(Duration span) = 0;
};

// The program's clock: the steady clock and the runtime's timers.
std::shared_ptr<WaitClock> steady_clock();

}  // namespace vrk::time
