/*
 * Gives access to the cached token only through a Hold, which carries the single permit with it.
 */
#include "core/gateway/gigachat/token_slot.hpp"

namespace vrk::gateway::gigachat {

boost::asio::awaitable<TokenSlot::Hold> TokenSlot::lock() {
    auto turn = co_await turn_->acquire();
    co_return Hold(this, std::move(turn));
}

std::optional<CachedToken>& TokenSlot::Hold::token() { return slot_->token_; }

}  // namespace vrk::gateway::gigachat
