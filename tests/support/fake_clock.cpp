/*
 * Keeps simulated time in elapsed_, which moves only in sleep and advance. Both then call
 * fire_due_locked, which ends the watches whose deadline has been reached; a watch is a coroutine
 * parked on a timer that is cancelled to wake it. mu_ guards the state, since the test and the
 * watching code may run on different threads.
 */
#include "tests/support/fake_clock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace vrk::test {
namespace asio = boost::asio;

struct FakeClock::Waiter {
    time::WaitClock::Duration due;
    std::shared_ptr<asio::steady_timer> timer;
};

FakeClock::TimePoint FakeClock::now() const {
    std::lock_guard lock(mu_);
    return TimePoint(elapsed_);
}

std::int64_t FakeClock::unix_ms() const {
    std::lock_guard lock(mu_);
    return unix_base_ms_ + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count();
}

void FakeClock::set_unix_ms(std::int64_t ms) {
    std::lock_guard lock(mu_);
    // Moves the base and not elapsed_, so deadlines stay put: with 400 ms elapsed, setting 1000
    // stores 600, and unix_ms gives 1000.
    unix_base_ms_ = ms - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count();
}

asio::awaitable<void> FakeClock::sleep(Duration span) {
    {
        std::lock_guard lock(mu_);
        pauses_.push_back(span);
        elapsed_ += span;
        // A pause can carry the clock past another task's deadline.
        fire_due_locked();
    }
    co_return;
}

asio::awaitable<void> FakeClock::watch(Duration span) {
    auto waiter = std::make_shared<Waiter>();
    // Real time must not end the wait, so the timer is set to the farthest point.
    waiter->timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                         asio::steady_timer::time_point::max());
    {
        std::lock_guard lock(mu_);
        waiter->due = elapsed_ + span;
        waiters_.push_back(waiter);
        ++watches_begun_;
        watch_begun_.notify_all();
        // A span of zero or less is due at once.
        fire_due_locked();
    }
    // Ends when the clock passes the deadline (the timer is cancelled then) or
    // when the watching task is cancelled.
    co_await waiter->timer->async_wait(asio::as_tuple(asio::use_awaitable));
    std::lock_guard lock(mu_);
    // Finds nothing when fire_due_locked has removed the waiter; a cancelled task's waiter is
    // still there.
    std::erase(waiters_, waiter);
}

void FakeClock::advance(Duration span) {
    std::lock_guard lock(mu_);
    elapsed_ += span;
    fire_due_locked();
}

void FakeClock::wait_for_watches(std::size_t count) const {
    std::unique_lock lock(mu_);
    watch_begun_.wait(lock, [&] { return watches_begun_ >= count; });
}

std::vector<FakeClock::Duration> FakeClock::pauses() const {
    std::lock_guard lock(mu_);
    return pauses_;
}

void FakeClock::fire_due_locked() {
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if ((*it)->due <= elapsed_) {
            // On the timer's own executor: the watch may be running on another thread.
            auto timer = (*it)->timer;
            asio::post(timer->get_executor(), [timer] { timer->cancel(); });
            it = waiters_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vrk::test
