/*
 * Holds the current personal gateway behind a lock and a generation counter, and supplies defaults
 * for the clock, the vault and the provider reader. The slot starts with the demo gateway, so
 * get() has one to return before any replacement.
 */
#include "app/models/model_state.hpp"

#include <mutex>

#include "app/secrets/gateway_list.hpp"
#include "app/shell/app_handle.hpp"
#include "app/secrets/vault.hpp"
#include "core/gateway/demo_gateway.hpp"

namespace vrk::models {

GatewaySlot::GatewaySlot() : gateway_(std::make_shared<gateway::DemoGateway>()) {}

GatewaySlot::Held GatewaySlot::get() const {
    std::shared_lock lock(mu_);
    return {gateway_, generation_};
}

void GatewaySlot::replace(gateway::LlmGatewayHandle next) {
    std::unique_lock lock(mu_);
    gateway_.swap(next);
    ++generation_;
    lock.unlock();
    // `next` now holds the old gateway, released here outside the lock.
}

bool GatewaySlot::replace_if(std::uint64_t generation, gateway::LlmGatewayHandle next) {
    std::unique_lock lock(mu_);
    // If get() returned generation 4 and a replace() has since made it 5, the late gateway is
    // discarded and the newer one stays.
    if (generation_ != generation) return false;
    gateway_.swap(next);
    ++generation_;
    return true;
}

ModelState::ModelState() : clock_(time::steady_clock()), pattern_facts_(thread_pattern_facts) {}

secrets::Vault& ModelState::vault() const { return vault_ ? *vault_ : secrets::app_vault(); }

std::int64_t ModelState::now_seconds() const {
    const std::int64_t ms = clock_->unix_ms();
    // Rounds down on both sides of zero, where plain division would round towards it: -1 ms gives
    // -1, -1000 gives -1 and -1001 gives -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

Result<gateway::Providers> ModelState::read_providers() const {
    if (read_providers_) return read_providers_();
    return secrets::load_gateways(vault());
}

}  // namespace vrk::models
