// The user's language-model gateways as the vault keeps them under "providers":
// loading (with the move of an older single "gateway" setting into the list),
// saving, and the list's editing rules. The records' JSON forms are the
// gateway records'; building clients from them is the gateways' business.
#pragma once

#include <functional>
#include <string_view>

#include "app/secrets/vault.hpp"
#include "core/error/result.hpp"
#include "core/gateway/providers.hpp"

namespace vrk::secrets {

// The stored list; an older "gateway" setting becomes entry "p1", the default.
// Nothing stored gives an empty list and writes nothing.
Result<gateway::Providers> load_gateways(Vault& vault);
Status save_gateways(Vault& vault, const gateway::Providers& providers);

// One provider command's load, change and save, with no other command's in
// between; a change that fails saves nothing. Gives the list as saved.
Result<gateway::Providers> change_gateways(Vault& vault, const std::function<Status(gateway::Providers&)>& change);

// Adds the entry or replaces the first one with its id, in place. An entry
// without an id gets "p" and the Unix time in milliseconds; a list without a
// default takes the entry's id as its default.
void upsert_entry(gateway::Providers& providers, gateway::ProviderEntry entry);
// Removes every entry with the id; a default naming it moves to the first entry left.
void remove_entry(gateway::Providers& providers, std::string_view id);

}  // namespace vrk::secrets
