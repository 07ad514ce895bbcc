// Places for asynchronous tasks: a fair counting semaphore that a task awaits
// suspended, without holding a thread, and the permit that returns its place
// when dropped. With one place it is a turn: one task at a time. What the
// places guard is their users' business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace vrk::tasks {

class TaskPermits;

// One place of a TaskPermits; returned when dropped.
class TaskPermit {
public:
    TaskPermit() = default;
    explicit TaskPermit(std::shared_ptr<TaskPermits> permits) : permits_(std::move(permits)) {}
    TaskPermit(TaskPermit&& other) noexcept = default;
    TaskPermit& operator=(TaskPermit&& other) noexcept;
    TaskPermit(const TaskPermit&) = delete;
    TaskPermit& operator=(const TaskPermit&) = delete;
    ~TaskPermit();

    bool held() const { return permits_ != nullptr; }

private:
    std::shared_ptr<TaskPermits> permits_;
};

// Waiters are served in the order they asked; a place freed while someone
// waits goes to the first waiter, never to a newcomer. A wait abandoned (a
// cancelled task) leaves the queue at once, so it never takes a place that
// nobody would give back. Safe to use from any thread and any executor; made
// with std::make_shared, since permits keep it alive.
class TaskPermits : public std::enable_shared_from_this<TaskPermits> {
public:
    explicit TaskPermits(std::size_t places) : capacity_(places), free_(places) {}

    // A permit, or nothing when none came free within `wait`.
    boost::asio::awaitable<std::optional<TaskPermit>> acquire(std::chrono::steady_clock::duration wait);
    // A permit, however long it takes.
    boost::asio::awaitable<TaskPermit> acquire();

    // A permit when a place is free and nobody waits for it, else nothing.
    std::optional<TaskPermit> try_acquire();

    std::size_t capacity() const { return capacity_; }
    std::size_t available() const;
    std::size_t waiting() const;

private:
    friend class TaskPermit;
    struct Waiter;
    void release();
    boost::asio::awaitable<std::optional<TaskPermit>> wait_in_turn(
        std::optional<std::chrono::steady_clock::duration> wait);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::size_t free_;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace vrk::tasks
