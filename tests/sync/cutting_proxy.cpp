/*
 * Relays loopback TCP connections to a target port byte for byte and can break one of them
 * mid-download. One thread accepts clients and opens a matching connection to the target, then
 * hands the pair to a relay thread of its own. The threads share atomics for the stop and the cut,
 * and a mutex guards the list of open descriptors, through which the destructor wakes relays that
 * are still running.
 */
#include "tests/sync/cutting_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vrk::test {
namespace {

int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CuttingProxy::CuttingProxy(std::uint16_t target_port) : target_port_(target_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in `addr` is still zero, so bind lets the system pick one, and getsockname writes
    // it back for `port_`.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("the cutting proxy cannot listen");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

CuttingProxy::~CuttingProxy() {
    stopping_.store(true);
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the relays, so that no new descriptor or relay thread can appear during the
    // cleanup below.
    acceptor_.join();
    ::close(listener_);
    {
        // Released before the joins: each relay takes this mutex on its way out and would
        // otherwise never finish.
        std::lock_guard lock(mu_);
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : relays_) t.join();
}

void CuttingProxy::accept_loop() {
    while (!stopping_.load()) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms limit makes the loop look at `stopping_` even when nobody connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        const int server = connect_loopback(target_port_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        std::lock_guard lock(mu_);
        open_fds_.push_back(client);
        open_fds_.push_back(server);
        relays_.emplace_back([this, client, server] { relay(client, server); });
    }
}

void CuttingProxy::relay(int client, int server) {
    char buffer[16384];
    std::size_t from_server = 0;
    for (;;) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 100) < 0 || stopping_.load()) break;
        bool closed = false;
        for (int i = 0; i < 2 && !closed; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                closed = true;
                break;
            }
            const int to = i == 0 ? server : client;
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = ::write(to, buffer + sent, static_cast<std::size_t>(n - sent));
                if (w <= 0) {
                    closed = true;
                    break;
                }
                sent += w;
            }
            if (i == 1) from_server += static_cast<std::size_t>(n);
        }
        const std::size_t limit = cut_after_.load();
        // Checked after forwarding, so the bytes over the limit still reach the client: with
        // 50,000 and full reads of 16,384, the fourth read makes 65,536 and cuts. The exchange
        // comes last, so a connection below the limit does not use up the single cut.
        if (limit != 0 && from_server > limit && !cut_.exchange(true)) closed = true;
        if (closed) break;
    }
    // Held through the closes, so the destructor cannot shut down a number that the system has
    // since given to another socket.
    std::lock_guard lock(mu_);
    std::erase(open_fds_, client);
    std::erase(open_fds_, server);
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    ::close(client);
    ::close(server);
}

}  // namespace vrk::test
