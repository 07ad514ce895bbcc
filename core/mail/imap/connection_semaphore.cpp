// A waiter is woken through a concurrent channel, so a permit returned on any
// thread reaches a waiter on any executor; the channel is buffered, so a wake
// sent before the waiter listens is not lost. Whether a waiter got its permit
// is decided only under the mutex, which settles the race between a wake and
// the waiter's own deadline.
#include "core/mail/imap/connection_semaphore.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <map>
#include <string>

#include "core/text/unicode.hpp"

namespace vrk::mail {

namespace asio = boost::asio;

struct ConnectionSemaphore::Waiter {
    explicit Waiter(asio::any_io_executor executor) : wake(std::move(executor), 1) {}
    asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;
    bool granted = false;  // under the semaphore's mutex
};

ConnectionPermit& ConnectionPermit::operator=(ConnectionPermit&& other) noexcept {
    if (this != &other) {
        if (semaphore_) semaphore_->release();
        semaphore_ = std::move(other.semaphore_);
    }
    return *this;
}

ConnectionPermit::~ConnectionPermit() {
    if (semaphore_) semaphore_->release();
}

std::size_t ConnectionSemaphore::available() const {
    std::lock_guard lock(mutex_);
    return free_;
}

std::size_t ConnectionSemaphore::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

std::optional<ConnectionPermit> ConnectionSemaphore::try_acquire() {
    std::lock_guard lock(mutex_);
    if (free_ == 0 || !waiters_.empty()) return std::nullopt;
    --free_;
    return ConnectionPermit(shared_from_this());
}

void ConnectionSemaphore::release() {
    std::shared_ptr<Waiter> first;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            ++free_;
            return;
        }
        first = std::move(waiters_.front());
        waiters_.pop_front();
        first->granted = true;
    }
    // Outside the lock: the wake may resume the waiter, which takes the lock itself.
    first->wake.try_send(boost::system::error_code{});
}

asio::awaitable<std::optional<ConnectionPermit>> ConnectionSemaphore::acquire(std::chrono::steady_clock::duration wait) {
    using namespace asio::experimental::awaitable_operators;
    auto executor = co_await asio::this_coro::executor;
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard lock(mutex_);
        if (free_ > 0 && waiters_.empty()) {
            --free_;
            co_return ConnectionPermit(shared_from_this());
        }
        waiter = std::make_shared<Waiter>(executor);
        waiters_.push_back(waiter);
    }

    // Settles the wait however it ends, an abandoned task included: a waiter
    // still queued leaves the queue; one granted meanwhile keeps or returns its place.
    struct Settle {
        ConnectionSemaphore& semaphore;
        const std::shared_ptr<Waiter>& waiter;
        bool taken = false;
        bool granted() {
            std::lock_guard lock(semaphore.mutex_);
            if (!waiter->granted) {
                auto& queue = semaphore.waiters_;
                queue.erase(std::remove(queue.begin(), queue.end(), waiter), queue.end());
            }
            return waiter->granted;
        }
        ~Settle() {
            if (!taken && granted()) semaphore.release();
        }
    } settle{*this, waiter};

    asio::steady_timer deadline(executor, wait);
    co_await (waiter->wake.async_receive(asio::as_tuple(asio::use_awaitable)) ||
              deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    settle.taken = true;
    if (settle.granted()) co_return ConnectionPermit(shared_from_this());
    co_return std::nullopt;
}

bool is_google_host(std::string_view host) {
    return host.find("gmail") != std::string_view::npos || host.find("google") != std::string_view::npos;
}

std::size_t connection_permits_for(std::string_view host) { return is_google_host(host) ? 3 : 8; }

std::shared_ptr<ConnectionSemaphore> connection_semaphore(std::string_view host, std::string_view login) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::shared_ptr<ConnectionSemaphore>, std::less<>> registry;
    std::string key(host);
    key += '|';
    key += text::to_lower(login);
    std::lock_guard lock(registry_mutex);
    auto found = registry.find(key);
    if (found != registry.end()) return found->second;
    auto semaphore = std::make_shared<ConnectionSemaphore>(connection_permits_for(host));
    registry.emplace(std::move(key), semaphore);
    return semaphore;
}

}  // namespace vrk::mail
