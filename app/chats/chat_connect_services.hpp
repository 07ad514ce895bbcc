// What a mailbox's chat connection works with besides the state: finding the
// organisation's service by the mail domain, the mailbox's own sign-in, the
// HTTP settings of the service and homeserver clients, the clocks and the
// waits. Set-up or a test may register its own; an empty member takes the
// real one.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/secrets/credentials.hpp"
#include "app/shell/app_handle.hpp"
#include "app/shell/task_waits.hpp"
#include "chat/auth/service_endpoint.hpp"
#include "chat/client/chat_client.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/net/http_client.hpp"

namespace vrk::chats {

struct ChatConnectServices {
    static constexpr std::string_view kManagedAs = "chatConnect";

    // The service base the address's mail domain names, or none. Empty: the
    // DNS and well-known lookup, on the blocking pool.
    std::function<boost::asio::awaitable<std::optional<std::string>>(std::string address)> discover;
    // The mailbox's current sign-in for the proof without a letter. Empty:
    // the vault's credentials, renewed when due.
    std::function<boost::asio::awaitable<Result<secrets::Credentials>>(const mail::AccountSummary&)>
        fresh_credentials;
    // HTTP settings of the service and homeserver clients. None: the
    // defaults, with the proxy the environment names.
    std::optional<net::HttpOptions> http;
    // The chat client's sync loop. Empty: the client's own.
    std::function<boost::asio::awaitable<void>(chat::ChatClient)> run_sync;
    // Unix milliseconds now. Empty: the system clock.
    std::function<std::int64_t()> unix_ms_now;
    // The monotonic time the login-code wait measures itself on, and its
    // one-second pauses. Empty: the steady clock and a timer.
    std::function<std::chrono::steady_clock::time_point()> monotonic_now;
    shell::TaskWait wait;

    std::int64_t now_ms() const;
    std::chrono::steady_clock::time_point monotonic() const;
    boost::asio::awaitable<void> pause(std::chrono::seconds delay) const;
    chat::ServiceEndpoint endpoint(std::string_view base) const;
    boost::asio::awaitable<std::optional<std::string>> discover_service(const shell::AppHandle& app,
                                                                        std::string address) const;
    boost::asio::awaitable<Result<secrets::Credentials>> credentials(const shell::AppHandle& app,
                                                                     const mail::AccountSummary& account) const;
};

// The services registered with the application, or the real ones.
const ChatConnectServices& chat_connect_services(const shell::AppHandle& app);

}  // namespace vrk::chats
