// The place a GigaChat gateway keeps its access token, behind a lock that a
// waiting task awaits instead of blocking a thread: one token exchange at a
// time, and whoever waited finds the token the one before fetched.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vrk::gateway::gigachat {

struct CachedToken {
    std::string access_token;
    std::int64_t expires_at = 0;  // milliseconds since the Unix epoch, as the endpoint reports it
};

class TokenSlot {
public:
    class Hold;

    // Waits in turn for the slot; abandoning the wait leaves the queue.
    boost::asio::awaitable<Hold> lock();

    class Hold {
    public:
        Hold(Hold&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
        Hold& operator=(Hold&&) = delete;
        ~Hold();
        std::optional<CachedToken>& token();

    private:
        friend class TokenSlot;
        explicit Hold(TokenSlot* slot) : slot_(slot) {}
        TokenSlot* slot_;
    };

private:
    struct Queue;
    std::shared_ptr<Queue> queue();

    std::mutex mu_;
    std::shared_ptr<Queue> queue_;  // made with the first caller's executor
    std::optional<CachedToken> token_;
};

}  // namespace vrk::gateway::gigachat
