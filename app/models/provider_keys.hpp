// The provider keys never leave the back end in clear: the list the page gets
// carries each key masked ("••••" and its last four characters), and a masked
// or empty key that comes back from the page stands for the key stored for
// that provider. Storing and building gateways is elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/gateway/providers.hpp"

namespace vrk::models {

// "••••" with the key's last four characters; "••••" alone for a key too short
// to show any of it; empty for an empty key.
std::string masked_key(std::string_view key);
bool is_masked_key(std::string_view key);

// The list with every key masked.
gateway::Providers with_masked_keys(gateway::Providers list);

// A masked or empty key of `config` takes the stored key: the one of entry
// `id` when given and of the same kind, else of the first stored entry of the
// same kind and settings whose masked key it equals. A masked key with no such
// entry becomes empty, so a mask is never stored or sent as a key.
void restore_stored_key(gateway::GatewayConfig& config, const gateway::Providers& stored,
                        const std::optional<std::string>& id);

}  // namespace vrk::models
