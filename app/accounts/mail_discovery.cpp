/*
 * Gathers what the lookups before adding a mailbox need and hands them to the mail library on the
 * runtime's blocking pool. The server search first copies the known organisation addresses out of
 * the shared state into a list in the coroutine's frame, so the blocking job works on that copy
 * and not on the state. Both coroutines await the job, which keeps the locals captured by
 * reference alive until it ends.
 */
#include "app/accounts/mail_discovery.hpp"

#include "app/accounts/sign_in_services.hpp"
#include "app/chats/chat_state.hpp"
#include "core/mail/autoconfig/server_discovery.hpp"

namespace vrk::accounts {

std::vector<std::string> organisation_server_addresses(const shell::AppHandle& app, const shell::AppState& state) {
    std::vector<std::string> addresses = state.read_organisations([](const auto& organisations) {
        std::vector<std::string> services;
        for (const auto& [account, session] : organisations) services.push_back(session.service);
        return services;
    });
    // The configured server comes last, so a connection to it is asked first.
    if (const auto* chats = app.managed().find<chats::ChatState>()) addresses.push_back(chats->server_url());
    // With connections to A and B and a chat server C the list is A, B, C.
    return addresses;
}

boost::asio::awaitable<Result<mail::DomainInfo>> domain_info(const shell::AppHandle& app, std::string email) {
    const SignInServices& services = sign_in_services(app);
    co_return co_await app.runtime().run_blocking(
        [&] { return mail::mail_domain_info(email, services.discovery.lookup); });
}

boost::asio::awaitable<Result<mail::DiscoveredServers>> discover_servers(const shell::AppHandle& app,
                                                                         const shell::AppState& state,
                                                                         std::string email) {
    const SignInServices& services = sign_in_services(app);
    const std::vector<std::string> org_servers = organisation_server_addresses(app, state);
    co_return co_await app.runtime().run_blocking(
        [&] { return mail::discover_mail_servers(email, org_servers, services.discovery); });
}

}  // namespace vrk::accounts
