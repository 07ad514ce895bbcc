// What the model choice keeps while the application runs: the current personal
// gateway with the generation of its last replacement, the time of the last
// attempt that found no usable default provider, and the ways to the provider
// list and the clock. The rules that use them are in
// personal_gateway and mailbox_model beside this file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "app/models/pattern_facts.hpp"
#include "core/error/result.hpp"
#include "core/gateway/llm_gateway.hpp"
#include "core/gateway/providers.hpp"
#include "core/time/wait_clock.hpp"

namespace vrk::secrets {
class Vault;
}

namespace vrk::models {

// The slot of the current personal gateway. Readers hold its lock only to copy
// the handle, so a request keeps the gateway it took across a replacement.
class GatewaySlot {
public:
    struct Held {
        gateway::LlmGatewayHandle gateway;
        std::uint64_t generation = 0;
    };

    GatewaySlot();
    Held get() const;
    // Puts the gateway in place whatever the slot holds.
    void replace(gateway::LlmGatewayHandle next);
    // Puts it in place only when nothing replaced the slot since `generation`
    // was read; whether it did.
    bool replace_if(std::uint64_t generation, gateway::LlmGatewayHandle next);

private:
    mutable std::shared_mutex mu_;
    gateway::LlmGatewayHandle gateway_;
    std::uint64_t generation_ = 0;
};

class ModelState {
public:
    ModelState();

    GatewaySlot& gateway() { return gateway_; }
    // Unix seconds of the last attempt that found no usable default; 0 at start.
    std::atomic<std::int64_t>& retry_at() { return retry_at_; }

    secrets::Vault& vault() const;
    const std::shared_ptr<time::WaitClock>& clock() const { return clock_; }
    std::int64_t now_seconds() const;

    // How the facts a thread's letters hold are found without a model, handed
    // to the model as hints; the search over the stored letters unless a test
    // puts another in place (an empty one gives no hints).
    const PatternFactFinder& pattern_facts() const { return pattern_facts_; }

    // Reads the provider list from the vault (a blocking call).
    Result<gateway::Providers> read_providers() const;

    // Set once by set-up (or a test) before the first command is served.
    void use_vault(secrets::Vault& vault) { vault_ = &vault; }
    void use_clock(std::shared_ptr<time::WaitClock> clock) { clock_ = std::move(clock); }
    void use_pattern_facts(PatternFactFinder finder) { pattern_facts_ = std::move(finder); }
    // Replaces how the list is read; for a test that counts the reads.
    void use_provider_reader(std::function<Result<gateway::Providers>()> read) { read_providers_ = std::move(read); }

private:
    GatewaySlot gateway_;
    std::atomic<std::int64_t> retry_at_{0};
    secrets::Vault* vault_ = nullptr;  // none: the application's vault
    std::shared_ptr<time::WaitClock> clock_;
    std::function<Result<gateway::Providers>()> read_providers_;
    PatternFactFinder pattern_facts_;
};

}  // namespace vrk::models
