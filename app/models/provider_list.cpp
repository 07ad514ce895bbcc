#include "app/models/provider_list.hpp"

#include <algorithm>

#include "app/models/personal_gateway.hpp"
#include "app/models/provider_keys.hpp"
#include "app/secrets/gateway_list.hpp"
#include "app/shell/store_jobs.hpp"
#include "core/gateway/make_gateway.hpp"

namespace vrk::models {
namespace {

using Change = std::function<Status(gateway::Providers&)>;

// The arguments of every co_await here are named first: g++ 12 destroys a
// temporary that lives across a co_await twice.

// One vault job for the whole load, change and store, then the gateway rebuilt
// from what was stored; the page gets the stored list with masked keys.
boost::asio::awaitable<Result<gateway::Providers>> change_list(shell::Runtime& runtime, shell::AppState& state,
                                                               Change change) {
    auto& vault = state.models().vault();
    // The job refers to `change`, which lives in this coroutine's frame until the job is done.
    auto job = [&vault, &change] { return secrets::change_gateways(vault, change); };
    auto stored = co_await shell::run_blocking(runtime, job);
    if (!stored) co_return stored.error();
    if (auto rebuilt = reload_gateway(*stored, state); !rebuilt) co_return rebuilt.error();
    co_return with_masked_keys(std::move(*stored));
}

}  // namespace

boost::asio::awaitable<Result<gateway::Providers>> shown_providers(shell::Runtime& runtime, shell::AppState& state) {
    auto list = co_await load_provider_list(runtime, state);
    if (!list) co_return list.error();
    co_return with_masked_keys(std::move(*list));
}

boost::asio::awaitable<Result<gateway::Providers>> save_provider(shell::Runtime& runtime, shell::AppState& state,
                                                                 gateway::ProviderEntry entry) {
    // A configuration that cannot make a client is refused before the vault is touched.
    if (auto built = gateway::make_gateway(entry.config, state.models().clock()); !built) co_return built.error();
    Change change = [entry = std::move(entry)](gateway::Providers& list) mutable {
        std::optional<std::string> id;
        if (!entry.id.empty()) id = entry.id;
        restore_stored_key(entry.config, list, id);
        secrets::upsert_entry(list, std::move(entry));
        return Status{};
    };
    co_return co_await change_list(runtime, state, std::move(change));
}

boost::asio::awaitable<Result<gateway::Providers>> remove_provider(shell::Runtime& runtime, shell::AppState& state,
                                                                   std::string id) {
    Change change = [id = std::move(id)](gateway::Providers& list) {
        secrets::remove_entry(list, id);
        return Status{};
    };
    co_return co_await change_list(runtime, state, std::move(change));
}

boost::asio::awaitable<Result<gateway::Providers>> set_default_provider(shell::Runtime& runtime,
                                                                        shell::AppState& state, std::string id) {
    Change change = [id = std::move(id)](gateway::Providers& list) -> Status {
        const bool known = std::any_of(list.items.begin(), list.items.end(),
                                       [&](const gateway::ProviderEntry& e) { return e.id == id; });
        if (!known) return CoreError::not_found(id);
        list.default_id = id;
        return {};
    };
    co_return co_await change_list(runtime, state, std::move(change));
}

boost::asio::awaitable<Result<gateway::GatewayConfig>> probe_config(shell::Runtime& runtime, shell::AppState& state,
                                                                    gateway::GatewayConfig config) {
    gateway::GatewayConfig copy = config;
    restore_stored_key(copy, {}, std::nullopt);
    if (copy == config) co_return config;  // a key in clear: nothing to look up
    auto list = co_await load_provider_list(runtime, state);
    if (!list) co_return list.error();
    restore_stored_key(config, *list, std::nullopt);
    co_return config;
}

}  // namespace vrk::models
