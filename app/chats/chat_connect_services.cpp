/*
 * Each method takes the member that was set and otherwise falls back to the real clock, lookup or
 * sign-in, so callers never test the members themselves.
 */
#include "app/chats/chat_connect_services.hpp"

#include "app/accounts/fresh_credentials.hpp"
#include "core/dns/chat_service.hpp"
#include "core/time/unix_time.hpp"

namespace vrk::chats {

namespace asio = boost::asio;

std::int64_t ChatConnectServices::now_ms() const { return unix_ms_now ? unix_ms_now() : time::unix_ms_now(); }

// Kept apart from the Unix clock so that a wait measured on it is not stretched or cut short when
// the system time is changed.
std::chrono::steady_clock::time_point ChatConnectServices::monotonic() const {
    return monotonic_now ? monotonic_now() : std::chrono::steady_clock::now();
}

asio::awaitable<void> ChatConnectServices::pause(std::chrono::seconds delay) const {
    return shell::wait_for(wait, delay);
}

chat::ServiceEndpoint ChatConnectServices::endpoint(std::string_view base) const {
    return http ? chat::ServiceEndpoint(base, *http) : chat::ServiceEndpoint(base);
}

asio::awaitable<std::optional<std::string>> ChatConnectServices::discover_service(const shell::AppHandle& app,
                                                                                  std::string address) const {
    if (discover) co_return co_await discover(std::move(address));
    // The borrowed address stays in this coroutine's frame until the blocking lookup is done; the
    // move above happens only on the branch that returns.
    co_return co_await app.runtime().run_blocking([&address] { return dns::discover_chat_service(address); });
}

asio::awaitable<Result<secrets::Credentials>> ChatConnectServices::credentials(
    const shell::AppHandle& app, const mail::AccountSummary& account) const {
    if (fresh_credentials) co_return co_await fresh_credentials(account);
    co_return co_await accounts::fresh_credentials(app, account);
}

const ChatConnectServices& chat_connect_services(const shell::AppHandle& app) {
    if (const auto* registered = app.managed().find<ChatConnectServices>()) return *registered;
    // One shared instance with its members empty, built on first use, so the returned reference
    // stays valid after the call.
    static const ChatConnectServices real;
    return real;
}

}  // namespace vrk::chats
