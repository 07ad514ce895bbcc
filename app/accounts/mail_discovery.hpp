// Discovery before a mailbox is added, as the application asks it: the
// organisation servers it knows (every organisation connection's, then the
// configured chat server's) and the lookups run off the asynchronous workers
// with the registered services' settings. The rules are core/mail/autoconfig's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "app/shell/app_handle.hpp"
#include "app/shell/app_state.hpp"
#include "core/error/result.hpp"
#include "core/mail/autoconfig/discovered_servers.hpp"
#include "core/mail/autoconfig/domain_info.hpp"

namespace vrk::accounts {

// The service address of each organisation connection, in the map's order,
// then the configured organisation server of the chat state (when set-up
// registered one). Copied under the map's lock; not yet trimmed or thinned.
std::vector<std::string> organisation_server_addresses(const shell::AppHandle& app, const shell::AppState& state);

boost::asio::awaitable<Result<mail::DomainInfo>> domain_info(const shell::AppHandle& app, std::string email);

boost::asio::awaitable<Result<mail::DiscoveredServers>> discover_servers(const shell::AppHandle& app,
                                                                         const shell::AppState& state,
                                                                         std::string email);

}  // namespace vrk::accounts
