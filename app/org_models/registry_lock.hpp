// The asynchronous readers-writer lock of the organisation model registry: any
// number of readers at once or one writer, and a task that must wait suspends
// instead of blocking its worker. Waiters are served in arrival order, so a
// writer is not starved by a stream of readers and a reader waits at most for
// the writer ahead of it. What it guards is the registry's business.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace vrk::org_models {

class RegistryLock {
public:
    RegistryLock() = default;
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

    boost::asio::awaitable<void> lock_shared();
    void unlock_shared();
    boost::asio::awaitable<void> lock();
    void unlock();

private:
    struct Waiter;
    boost::asio::awaitable<void> acquire(bool exclusive);
    // Grants the waiters at the head of the queue that can run now; under mu_.
    void grant_locked(std::deque<std::shared_ptr<Waiter>>& woken);
    void release(bool exclusive);

    std::mutex mu_;
    int readers_ = 0;
    bool writer_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

// Held for reading (or writing) until it goes out of scope.
class SharedHold {
public:
    explicit SharedHold(RegistryLock& lock) : lock_(&lock) {}
    SharedHold(SharedHold&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    SharedHold& operator=(SharedHold&&) = delete;
    ~SharedHold() {
        if (lock_) lock_->unlock_shared();
    }

private:
    RegistryLock* lock_;
};

class UniqueHold {
public:
    explicit UniqueHold(RegistryLock& lock) : lock_(&lock) {}
    UniqueHold(UniqueHold&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    UniqueHold& operator=(UniqueHold&&) = delete;
    ~UniqueHold() {
        if (lock_) lock_->unlock();
    }

private:
    RegistryLock* lock_;
};

}  // namespace vrk::org_models
