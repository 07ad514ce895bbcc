// A waiter is woken through a buffered concurrent channel, so a release on any
// thread reaches a waiter on any executor and a wake sent before the waiter
// listens is not lost. Whether a waiter holds the lock is decided only under
// the mutex; a waiter abandoned with its task gives back what it was granted.
#include "app/org_models/registry_lock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <utility>

namespace vrk::org_models {

namespace asio = boost::asio;

struct RegistryLock::Waiter {
    Waiter(asio::any_io_executor executor, bool exclusive) : wake(std::move(executor), 1), exclusive(exclusive) {}
    asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;
    bool exclusive;
    bool granted = false;  // under the lock's mutex
};

void RegistryLock::grant_locked(std::deque<std::shared_ptr<Waiter>>& woken) {
    while (!waiters_.empty() && !writer_) {
        auto& next = waiters_.front();
        if (next->exclusive) {
            if (readers_ > 0) break;
            writer_ = true;
        } else {
            ++readers_;
        }
        next->granted = true;
        woken.push_back(std::move(next));
        waiters_.pop_front();
        if (writer_) break;
    }
}

void RegistryLock::release(bool exclusive) {
    std::deque<std::shared_ptr<Waiter>> woken;
    {
        std::lock_guard hold(mu_);
        if (exclusive) writer_ = false;
        else --readers_;
        grant_locked(woken);
    }
    // Outside the mutex: a wake may resume its waiter at once.
    for (auto& waiter : woken) waiter->wake.try_send(boost::system::error_code{});
}

asio::awaitable<void> RegistryLock::acquire(bool exclusive) {
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard hold(mu_);
        const bool free = exclusive ? (!writer_ && readers_ == 0) : !writer_;
        if (free && waiters_.empty()) {
            if (exclusive) writer_ = true;
            else ++readers_;
            co_return;
        }
        waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor, exclusive);
        waiters_.push_back(waiter);
    }
    struct Settle {
        RegistryLock& lock;
        const std::shared_ptr<Waiter>& waiter;
        bool done = false;
        ~Settle() {
            if (done) return;
            bool give_back = false;
            std::deque<std::shared_ptr<Waiter>> woken;
            {
                std::lock_guard hold(lock.mu_);
                give_back = waiter->granted;
                if (!give_back) {
                    // A writer leaving the head of the queue may let readers behind it in.
                    std::erase(lock.waiters_, waiter);
                    lock.grant_locked(woken);
                }
            }
            for (auto& next : woken) next->wake.try_send(boost::system::error_code{});
            if (give_back) lock.release(waiter->exclusive);
        }
    } settle{*this, waiter};
    co_await waiter->wake.async_receive(asio::as_tuple(asio::use_awaitable));
    settle.done = true;
}

asio::awaitable<void> RegistryLock::lock_shared() { return acquire(false); }
asio::awaitable<void> RegistryLock::lock() { return acquire(true); }
void RegistryLock::unlock_shared() { release(false); }
void RegistryLock::unlock() { release(true); }

}  // namespace vrk::org_models
