// The user's provider list as the settings edit it: shown with masked keys,
// an entry added or changed, removed, or made the default. Every change is one
// load, change and store of the vault with no other change in between, and is
// followed by the rebuild of the current personal gateway.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "app/shell/app_state.hpp"
#include "app/shell/runtime.hpp"
#include "core/gateway/providers.hpp"

namespace vrk::models {

boost::asio::awaitable<Result<gateway::Providers>> shown_providers(shell::Runtime& runtime, shell::AppState& state);
// A masked or empty key keeps the key stored for the entry's id.
boost::asio::awaitable<Result<gateway::Providers>> save_provider(shell::Runtime& runtime, shell::AppState& state,
                                                                 gateway::ProviderEntry entry);
boost::asio::awaitable<Result<gateway::Providers>> remove_provider(shell::Runtime& runtime, shell::AppState& state,
                                                                   std::string id);
// "не найдено: <id>" when no entry has the id; nothing is stored then.
boost::asio::awaitable<Result<gateway::Providers>> set_default_provider(shell::Runtime& runtime,
                                                                        shell::AppState& state, std::string id);

// A configuration the page sent for a probe, with a masked key taken from the
// stored entry it masks.
boost::asio::awaitable<Result<gateway::GatewayConfig>> probe_config(shell::Runtime& runtime, shell::AppState& state,
                                                                    gateway::GatewayConfig config);

}  // namespace vrk::models
