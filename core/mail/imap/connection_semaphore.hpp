// How many IMAP sessions one mailbox identity (host and login) may hold at
// once across the whole process: a fair counting semaphore per identity, its
// permits and the process-wide registry. Opening sessions is connect.hpp's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace vrk::mail {

class ConnectionSemaphore;

// One place of a ConnectionSemaphore; returned when dropped.
class ConnectionPermit {
public:
    ConnectionPermit() = default;
    explicit ConnectionPermit(std::shared_ptr<ConnectionSemaphore> limit) : semaphore_(std::move(limit)) {}
    ConnectionPermit(ConnectionPermit&& other) noexcept = default;
    ConnectionPermit& operator=(ConnectionPermit&& other) noexcept;
    ConnectionPermit(const ConnectionPermit&) = delete;
    ConnectionPermit& operator=(const ConnectionPermit&) = delete;
    ~ConnectionPermit();

    bool held() const { return semaphore_ != nullptr; }

private:
    std::shared_ptr<ConnectionSemaphore> semaphore_;
};

// Waiters are served in the order they asked; a permit freed while someone
// waits goes to the first waiter, never to a newcomer. Safe to use from any
// thread and any executor.
class ConnectionSemaphore : public std::enable_shared_from_this<ConnectionSemaphore> {
public:
    explicit ConnectionSemaphore(std::size_t permits) : capacity_(permits), free_(permits) {}

    // A permit, or nothing when none came free within `wait`. Abandoning the
    // wait (a cancelled task) leaves the queue at once.
    boost::asio::awaitable<std::optional<ConnectionPermit>> acquire(std::chrono::steady_clock::duration wait);

    // A permit when one is free and nobody waits for it, else nothing.
    std::optional<ConnectionPermit> try_acquire();

    std::size_t capacity() const { return capacity_; }
    std::size_t available() const;
    std::size_t waiting() const;

private:
    friend class ConnectionPermit;
    struct Waiter;
    void release();

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::size_t free_;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

// Permits of a new identity: 3 when the host contains "gmail" or "google"
// (Google's own limit is low and shared with the user's other programs), else 8.
std::size_t connection_permits_for(std::string_view host);

// Whether the host is one of Google's mail servers, which allow fewer
// simultaneous connections than others.
bool is_google_host(std::string_view host);

// The process-wide semaphore of (host, login): the host as given, the login in
// lower case. Created on first use and kept for the life of the process.
std::shared_ptr<ConnectionSemaphore> connection_semaphore(std::string_view host, std::string_view login);

}  // namespace vrk::mail
