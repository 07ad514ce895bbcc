// The place a GigaChat gateway keeps its access token, behind a lock that a
// waiting task awaits instead of blocking a thread: one token exchange at a
// time, and whoever waited finds the token the one before fetched.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/tasks/task_permits.hpp"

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
        Hold(Hold&& other) noexcept = default;
        Hold& operator=(Hold&&) = delete;
        std::optional<CachedToken>& token();

    private:
        friend class TokenSlot;
        Hold(TokenSlot* slot, tasks::TaskPermit turn) : slot_(slot), turn_(std::move(turn)) {}
        TokenSlot* slot_;
        tasks::TaskPermit turn_;
    };

private:
    std::shared_ptr<tasks::TaskPermits> turn_ = std::make_shared<tasks::TaskPermits>(1);
    std::optional<CachedToken> token_;
};

}  // namespace vrk::gateway::gigachat
