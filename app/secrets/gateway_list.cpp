/*
 * Loads, migrates, edits and saves the list of gateways in the vault. load_gateways and
 * change_gateways take list_mutex and then call load_locked, which falls back to the older single
 * setting when no list is stored. upsert_entry and remove_entry work only on a list in memory and
 * suit the callback of change_gateways, which saves the result.
 */
#include "app/secrets/gateway_list.hpp"

#include <algorithm>
#include <mutex>

#include "core/json/strict_parse.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::secrets {
namespace {

constexpr const char* kProvidersKey = "providers";
constexpr const char* kOlderGatewayKey = "gateway";

// The vault's own lock covers one vault step; two commands that each load,
// change and save the list would otherwise lose one another's change.
std::mutex list_mutex;

Result<gateway::GatewayConfig> read_gateway_config(std::string_view text) {
    VRK_TRY_ASSIGN(json::Value value, json::parse_strict(text));
    return gateway::GatewayConfig::from_arg(value);
}

std::string migrated_name(const gateway::GatewayConfig& config) {
    if (const auto* openai = std::get_if<gateway::OpenAiCompatible>(&config.api))
        return openai->masked ? "Ворна" : "OpenAI-совместимый";
    if (std::holds_alternative<gateway::GigaChat>(config.api)) return "GigaChat";
    return "Claude";
}

// Call with list_mutex held, since a migration reads and then writes the vault. A stored list
// wins, even an empty one, and the older key is then not looked at.
Result<gateway::Providers> load_locked(Vault& vault) {
    VRK_TRY_ASSIGN(std::optional<gateway::Providers> stored,
                   vault.get<gateway::Providers>(kProvidersKey, gateway::Providers::from_json));
    if (stored) return std::move(*stored);
    VRK_TRY_ASSIGN(std::optional<gateway::GatewayConfig> older,
                   vault.get<gateway::GatewayConfig>(kOlderGatewayKey, read_gateway_config));
    if (!older) return gateway::Providers{};
    // The name is taken first because the next lines move the configuration into the entry.
    std::string name = migrated_name(*older);
    gateway::Providers providers;
    providers.items.push_back(gateway::ProviderEntry{"p1", std::move(name), std::move(*older)});
    providers.default_id = "p1";
    // The list is saved before the older key is removed, so a failed save leaves the old setting
    // for the next load. A failed removal is ignored: later loads find the list first.
    VRK_TRY(save_gateways(vault, providers));
    (void)vault.remove(kOlderGatewayKey);
    return providers;
}

}  // namespace

Result<gateway::Providers> load_gateways(Vault& vault) {
    std::lock_guard guard(list_mutex);
    return load_locked(vault);
}

// Takes no lock, because load_locked and change_gateways call it while holding list_mutex, which
// is not recursive.
Status save_gateways(Vault& vault, const gateway::Providers& providers) {
    return vault.put_text(kProvidersKey, providers.serialize());
}

// The callback runs under list_mutex, so it must not call load_gateways or change_gateways. If it
// fails, its edits are dropped with the local list.
Result<gateway::Providers> change_gateways(Vault& vault, const std::function<Status(gateway::Providers&)>& change) {
    std::lock_guard guard(list_mutex);
    VRK_TRY_ASSIGN(gateway::Providers providers, load_locked(vault));
    VRK_TRY(change(providers));
    VRK_TRY(save_gateways(vault, providers));
    return providers;
}

void upsert_entry(gateway::Providers& providers, gateway::ProviderEntry entry) {
    if (entry.id.empty()) {
        entry.id = "p" + std::to_string(time::unix_ms_now());
    }
    // Runs after the id is settled and before the entry is moved away, so the default names the
    // final id.
    if (!providers.default_id) providers.default_id = entry.id;
    auto same = std::find_if(providers.items.begin(), providers.items.end(),
                             [&](const gateway::ProviderEntry& e) { return e.id == entry.id; });
    if (same != providers.items.end()) *same = std::move(entry);
    else providers.items.push_back(std::move(entry));
}

void remove_entry(gateway::Providers& providers, std::string_view id) {
    std::erase_if(providers.items, [&](const gateway::ProviderEntry& e) { return e.id == id; });
    // With p1 and p2 and p1 as default, removing p1 makes p2 the default; removing p2 as well
    // clears it. An unset default matches no id.
    if (providers.default_id == id) {
        if (providers.items.empty()) providers.default_id.reset();
        else providers.default_id = providers.items.front().id;
    }
}

}  // namespace vrk::secrets
