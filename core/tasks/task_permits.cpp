// A waiter is woken through a concurrent channel, so a place returned on any
// thread reaches a waiter on any executor; the channel is buffered, so a wake
// sent before the waiter listens is not lost. Whether a waiter got its place
// is decided only under the mutex, which settles the race between a wake and
// the waiter's own deadline or cancellation.
#include "core/tasks/task_permits.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace vrk::tasks {

namespace asio = boost::asio;

namespace {

// The event loop behind an executor, when it is one of ours (a loop or a strand on one).
asio::io_context* loop_of(const asio::any_io_executor& executor) {
    if (const auto* strand = executor.target<asio::strand<asio::io_context::executor_type>>())
        return &strand->get_inner_executor().context();
    if (const auto* plain = executor.target<asio::io_context::executor_type>()) return &plain->context();
    return nullptr;
}

}  // namespace

struct TaskPermits::Waiter {
    explicit Waiter(asio::any_io_executor executor) : loop(loop_of(executor)), wake(std::move(executor), 1) {}
    // A stopped loop is one being torn down at the end of the process: its
    // tasks never run again, and waking one would reach into the teardown.
    bool asleep() const { return loop != nullptr && loop->stopped(); }

    asio::io_context* loop;
    asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;
    bool granted = false;  // under the mutex
};

TaskPermit& TaskPermit::operator=(TaskPermit&& other) noexcept {
    if (this != &other) {
        if (permits_) permits_->release();
        permits_ = std::move(other.permits_);
    }
    return *this;
}

TaskPermit::~TaskPermit() {
    if (permits_) permits_->release();
}

std::size_t TaskPermits::available() const {
    std::lock_guard lock(mutex_);
    return free_;
}

std::size_t TaskPermits::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

std::optional<TaskPermit> TaskPermits::try_acquire() {
    std::lock_guard lock(mutex_);
    if (free_ == 0 || !waiters_.empty()) return std::nullopt;
    --free_;
    return TaskPermit(shared_from_this());
}

void TaskPermits::release() {
    std::shared_ptr<Waiter> first;
    {
        std::lock_guard lock(mutex_);
        // Waiters of a stopped loop stay queued, unwoken: they leave the queue
        // themselves if their task is ever unwound.
        auto next = std::find_if(waiters_.begin(), waiters_.end(), [](const auto& w) { return !w->asleep(); });
        if (next == waiters_.end()) {
            ++free_;
            return;
        }
        first = std::move(*next);
        waiters_.erase(next);
        first->granted = true;
    }
    // Outside the lock: the wake may resume the waiter, which takes the lock itself.
    first->wake.try_send(boost::system::error_code{});
}

asio::awaitable<std::optional<TaskPermit>> TaskPermits::acquire(std::chrono::steady_clock::duration wait) {
    return wait_in_turn(wait);
}

asio::awaitable<TaskPermit> TaskPermits::acquire() {
    auto permit = co_await wait_in_turn(std::nullopt);
    co_return std::move(*permit);
}

asio::awaitable<std::optional<TaskPermit>> TaskPermits::wait_in_turn(
    std::optional<std::chrono::steady_clock::duration> wait) {
    using namespace asio::experimental::awaitable_operators;
    auto executor = co_await asio::this_coro::executor;
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard lock(mutex_);
        if (free_ > 0 && waiters_.empty()) {
            --free_;
            co_return TaskPermit(shared_from_this());
        }
        waiter = std::make_shared<Waiter>(executor);
        waiters_.push_back(waiter);
    }

    // Settles the wait however it ends, an abandoned task included: a waiter
    // still queued leaves the queue; one granted meanwhile keeps or returns its place.
    struct Settle {
        TaskPermits& permits;
        const std::shared_ptr<Waiter>& waiter;
        bool taken = false;
        bool granted() {
            std::lock_guard lock(permits.mutex_);
            if (!waiter->granted) {
                auto& queue = permits.waiters_;
                queue.erase(std::remove(queue.begin(), queue.end(), waiter), queue.end());
            }
            return waiter->granted;
        }
        ~Settle() {
            if (!taken && granted()) permits.release();
        }
    } settle{*this, waiter};

    if (wait) {
        asio::steady_timer deadline(executor, *wait);
        co_await (waiter->wake.async_receive(asio::as_tuple(asio::use_awaitable)) ||
                  deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    } else {
        // Only a cancelled wait fails here; the failure leaves the coroutine,
        // and the queue with it, through Settle.
        co_await waiter->wake.async_receive(asio::use_awaitable);
    }
    settle.taken = true;
    if (settle.granted()) co_return TaskPermit(shared_from_this());
    co_return std::nullopt;
}

}  // namespace vrk::tasks
