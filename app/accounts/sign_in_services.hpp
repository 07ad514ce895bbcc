// What connecting a mailbox and renewing its sign-in work with besides the
// state: the vault, the clock, where token endpoints, web versions and
// discovery requests go, the login check, the browser wait and the start of
// a connected mailbox's background work. Set-up or a test may register its
// own; an empty member takes the real one.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/secrets/vault.hpp"
#include "app/shell/app_handle.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/autoconfig/server_discovery.hpp"
#include "core/mail/imap/session.hpp"
#include "core/mail/imap/timed_step.hpp"
#include "core/mail/oauth/token_request.hpp"
#include "core/mail/oauth/web_version.hpp"

namespace vrk::accounts {

struct SignInServices {
    static constexpr std::string_view kManagedAs = "signIn";

    // The vault of sign-ins; the process's when null.
    secrets::Vault* vault = nullptr;
    // Unix seconds (UTC). Empty: the system clock.
    std::function<std::int64_t()> utc_now;
    // Token endpoints in place of the providers' own, by provider.
    std::map<mail::MailProvider, std::string> token_endpoints;
    mail::TokenEndpointAccess token_access;
    mail::WebVersionAccess web_version;
    // MX, TXT and web lookups of discovery and of finding the web version.
    mail::DiscoverySettings discovery;
    // The waits of the login check (between its attempts on a busy server).
    mail::ImapPace pace;
    // Whether the mailbox lets the address in. Empty: an IMAP login.
    std::function<boost::asio::awaitable<Status>(mail::MailProvider, std::string address, mail::ImapAuth)>
        verify_login;
    // How long a browser sign-in may take in all.
    std::chrono::steady_clock::duration browser_wait = std::chrono::seconds(300);
    // Starts a connected mailbox's background work. Empty: the application's
    // (mailbox_start.hpp).
    std::function<void(const std::string& account_id)> start_mailbox;

    secrets::Vault& sign_in_vault() const;
    std::int64_t now() const;
    boost::asio::awaitable<Status> check_login(mail::MailProvider provider, std::string address,
                                               mail::ImapAuth auth) const;
};

// The services registered with the application, or the real ones when none is.
const SignInServices& sign_in_services(const shell::AppHandle& app);

}  // namespace vrk::accounts
