// A clock for tests of clients that wait: time stands still until the test
// moves it. Pauses (sleep) pass at once and are written down, so a test reads
// the waits a retry loop took; watches over a deadline pass only when the test
// advances the clock past them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/time/wait_clock.hpp"

namespace vrk::test {

class FakeClock final : public time::WaitClock {
public:
    TimePoint now() const override;
    std::int64_t unix_ms() const override;
    boost::asio::awaitable<void> sleep(Duration span) override;
    boost::asio::awaitable<void> watch(Duration span) override;

    // Moves the clock on; every watch due by then ends.
    void advance(Duration span);
    void set_unix_ms(std::int64_t ms);
    // The pauses taken so far, in order.
    std::vector<Duration> pauses() const;
    // Waits until `count` watches have begun since the clock was made, so a
    // test moves the clock only once the deadline it means is set.
    void wait_for_watches(std::size_t count) const;

private:
    struct Waiter;
    void fire_due_locked();

    mutable std::mutex mu_;
    Duration elapsed_{};
    std::int64_t unix_base_ms_ = 1'700'000'000'000;
    std::vector<Duration> pauses_;
    std::vector<std::shared_ptr<Waiter>> waiters_;
    std::size_t watches_begun_ = 0;
    mutable std::condition_variable watch_begun_;
};

}  // namespace vrk::test
