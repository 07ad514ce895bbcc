// The OAuth authorisation of a Gmail, Yandex or Mail.ru mailbox: the consent
// page in the browser (code grant with PKCE, loopback redirect), the code
// exchange, and the proof that the tokens open the typed mailbox. Storing the
// tokens and the account is the caller's next step.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/oauth/token_request.hpp"

namespace vrk::mail {

struct OAuthEndpoints {
    std::string authorize;
    std::string token;
    std::string scope;
};

// The providers' published endpoints; nothing for custom and demo.
std::optional<OAuthEndpoints> oauth_endpoints(MailProvider provider);

struct OAuthClientId {
    std::string id;
    std::optional<std::string> secret;
};

struct AuthorizeSteps {
    // Whether the organisation allows this address; nothing to check when empty.
    std::function<Status()> check_policy;
    // The system's link opener: nothing, or its description of the failure.
    std::function<std::optional<std::string>(const std::string& url)> open_link;
    // Runs a token request off the asynchronous workers; in place when empty.
    std::function<boost::asio::awaitable<Result<TokenGrant>>(std::string endpoint, FormFields fields)> request_tokens;
    // Whether the mailbox lets the address in with the access token; an IMAP
    // login (verify_mailbox_login) when empty.
    std::function<boost::asio::awaitable<Status>(std::string address, std::string access_token)> verify_login;
    // Tests replace the provider's endpoints and shorten the waits.
    std::optional<OAuthEndpoints> endpoints;
    TokenEndpointAccess token_access;
    std::chrono::steady_clock::duration browser_wait = std::chrono::seconds(300);
};

// The tokens of the typed mailbox. Failures are of the authorisation kind
// ("провайдер без OAuth", "не задан client_id для <provider>", the link
// opener's text, "время ожидания входа истекло", the provider's refusal,
// "обмен кода: …"), of the input-output kind for the listener, of the network
// kind for the token endpoint, and the login check's own.
boost::asio::awaitable<Result<TokenGrant>> oauth_authorize(MailProvider provider, std::string email,
                                                           std::optional<OAuthClientId> client, AuthorizeSteps steps);

// The consent page's address: the endpoint with the ten query parameters
// appended, form-encoded. Fails with the authorisation kind and the URL
// parser's text.
Result<std::string> authorization_url(const std::string& endpoint, const FormFields& parameters);

}  // namespace vrk::mail
