// Waits that a test holds and lets go, so that a task's timing is the test's
// to decide and nothing sleeps: each wait is a timer that never expires by
// itself, cancelled on the timer's own executor when the test releases it.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace vrk::test {

class HeldWaits {
public:
    boost::asio::awaitable<void> hold() {
        auto timer = std::make_shared<boost::asio::steady_timer>(co_await boost::asio::this_coro::executor,
                                                                 boost::asio::steady_timer::time_point::max());
        {
            std::lock_guard lock(mu_);
            timers_.push_back(timer);
            cv_.notify_all();
        }
        co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
    void wait_until_held(std::size_t count) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return timers_.size() >= count; });
    }
    bool wait_until_held(std::size_t count, std::chrono::seconds limit) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, limit, [&] { return timers_.size() >= count; });
    }
    std::size_t held() const {
        std::lock_guard lock(mu_);
        return timers_.size();
    }
    // Lets the oldest held wait go on.
    void release_first() {
        std::lock_guard lock(mu_);
        ASSERT_FALSE(timers_.empty());
        auto timer = timers_.front();
        timers_.erase(timers_.begin());
        boost::asio::post(timer->get_executor(), [timer] { timer->cancel(); });
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<boost::asio::steady_timer>> timers_;
};

}  // namespace vrk::test
