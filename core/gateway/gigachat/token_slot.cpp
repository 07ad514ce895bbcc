#include "core/gateway/gigachat/token_slot.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vrk::gateway::gigachat {

// A channel with room for one message: whoever put the message in holds the
// slot; the others' sends wait in order until it is taken out again.
struct TokenSlot::Queue {
    explicit Queue(boost::asio::any_io_executor executor) : channel(std::move(executor), 1) {}
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

boost::asio::awaitable<TokenSlot::Hold> TokenSlot::lock() {
    auto executor = co_await boost::asio::this_coro::executor;
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard lock(mu_);
        if (!queue_) queue_ = std::make_shared<Queue>(executor);
        queue = queue_;
    }
    co_await queue->channel.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
    co_return Hold(this);
}

TokenSlot::Hold::~Hold() {
    if (!slot_) return;
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard lock(slot_->mu_);
        queue = slot_->queue_;
    }
    queue->channel.try_receive([](boost::system::error_code) {});
}

std::optional<CachedToken>& TokenSlot::Hold::token() { return slot_->token_; }

}  // namespace vrk::gateway::gigachat
