// A loopback TCP relay in front of Dovecot that can cut one connection in the
// middle of a download, as a dropped network does. The TLS passes through it
// untouched. Runs on threads of its own, because the test's loop waits on IMAP.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vrk::test {

class CuttingProxy {
  public:
    explicit CuttingProxy(std::uint16_t target_port);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // The first connection that has carried more than `bytes` from the server
    // afterwards is closed on both sides; later connections pass untouched.
    void cut_once_after(std::size_t bytes) { cut_after_.store(bytes); }
    bool has_cut() const { return cut_.load(); }

  private:
    void accept_loop();
    void relay(int client, int server);

    std::uint16_t target_port_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> cut_after_{0};
    std::atomic<bool> cut_{false};
    std::mutex mu_;
    std::vector<std::thread> relays_;
    std::vector<int> open_fds_;
    std::thread acceptor_;
};

}  // namespace vrk::test
