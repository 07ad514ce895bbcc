// The steps of the authorisation in the order that decides which failure the
// user sees; the listener's wait is bounded by the browser deadline.
#include "core/mail/oauth/authorize.hpp"

#include <curl/curl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

#include "core/mail/imap/connect.hpp"
#include "core/mail/oauth/pkce_challenge.hpp"
#include "core/mail/oauth/redirect_listener.hpp"
#include "core/text/random_token.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;

// PKCE accepts verifiers of 43 to 128 characters, so the token made from these bytes must stay
// within that range if the count changes.
constexpr std::size_t kVerifierBytes = 48;
constexpr std::size_t kStateBytes = 16;

// Lets unique_ptr release the curl URL handle on each return path of authorization_url.
struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

std::optional<OAuthEndpoints> oauth_endpoints(MailProvider provider) {
    switch (provider) {
        case MailProvider::Gmail:
            return OAuthEndpoints{"https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
                                  "https://mail.google.com/"};
        case MailProvider::Yandex:
            return OAuthEndpoints{"https://oauth.yandex.ru/authorize", "https://oauth.yandex.ru/token",
                                  "mail:imap_full"};
        case MailProvider::Mailru:
            return OAuthEndpoints{"https://oauth.mail.ru/login", "https://oauth.mail.ru/token", "mail.imap"};
        case MailProvider::Custom:
        case MailProvider::Demo: return std::nullopt;
    }
    // Reached for a value that no case names; without a default label the compiler can warn when a
    // new enumerator is not handled above.
    return std::nullopt;
}

Result<std::string> authorization_url(const std::string& endpoint, const FormFields& parameters) {
    // The parser only judges the endpoint; the address is put together here so
    // that the parameters keep exactly the encoding form_encode gives them.
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url) return CoreError::auth("out of memory");
    // With flags 0 the parser guesses no scheme, so an endpoint such as "host/auth" is refused
    // here.
    if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, endpoint.c_str(), 0); rc != CURLUE_OK)
        return CoreError::auth(curl_url_strerror(rc));
    // Parameters placed after a '#' would belong to the fragment and never reach the server, so
    // the fragment is cut; without one, find gives npos and the whole endpoint stays.
    const std::string base = endpoint.substr(0, endpoint.find('#'));
    // "/auth" is joined with '?', "/auth?x=1" with '&', and "/auth?" needs nothing, which '\0'
    // stands for.
    const char joint = base.find('?') == std::string::npos ? '?' : (base.ends_with('?') ? '\0' : '&');
    std::string out = base;
    if (joint != '\0') out += joint;
    return out + form_encode(parameters);
}

// The arguments are taken by value because the coroutine outlives the call expression that made
// it. Checks that need neither port nor browser come first, so a refused sign-in opens nothing.
asio::awaitable<Result<TokenGrant>> oauth_authorize(MailProvider provider, std::string email,
                                                    std::optional<OAuthClientId> client, AuthorizeSteps steps) {
    using namespace asio::experimental::awaitable_operators;
    const std::string provider_key(mail_provider_name(provider));
    auto endpoints = oauth_endpoints(provider);
    if (!endpoints) co_return CoreError::auth("провайдер без OAuth");
    // Replaced only after the provider check, so Custom and Demo fail even when the steps bring
    // endpoints.
    if (steps.endpoints) endpoints = steps.endpoints;
    if (!client) co_return CoreError::auth("не задан client_id для " + provider_key);
    if (steps.check_policy)
        if (auto allowed = steps.check_policy(); !allowed) co_return std::move(allowed).error();
    const std::string login_hint(text::trim(email));

    // The port is known only once the listener is open, and the consent address must contain it. A
    // browser that returns early waits in the accept queue until wait_for_code runs.
    auto listener = RedirectListener::open(co_await asio::this_coro::executor);
    if (!listener) co_return std::move(listener).error();
    const std::string redirect_uri = listener->redirect_uri();

    // Only the hash of the verifier goes through the browser; the verifier itself stays in this
    // coroutine until the code exchange.
    const std::string verifier = text::random_url_token(kVerifierBytes);
    const std::string challenge = pkce_challenge(verifier);
    const std::string state = text::random_url_token(kStateBytes);

    // For Google, access_type=offline asks for a refresh token, and prompt=consent makes it come
    // again for a user who had already agreed.
    auto url = authorization_url(endpoints->authorize, {{"response_type", "code"},
                                                        {"client_id", client->id},
                                                        {"redirect_uri", redirect_uri},
                                                        {"scope", endpoints->scope},
                                                        {"state", state},
                                                        {"code_challenge", challenge},
                                                        {"code_challenge_method", "S256"},
                                                        {"access_type", "offline"},
                                                        {"prompt", "consent"},
                                                        {"login_hint", login_hint}});
    if (!url) co_return std::move(url).error();
    // The opener returns text only on failure, so a filled optional is the error case. With no
    // opener set the wait simply begins.
    if (steps.open_link)
        if (auto failure = steps.open_link(*url)) co_return CoreError::auth(*failure);

    asio::steady_timer deadline(co_await asio::this_coro::executor, steps.browser_wait);
    // The operator || finishes with the first side to complete and cancels the other; index 0 is
    // the listener, index 1 the deadline. as_tuple turns the timer's error into a value instead of
    // an exception.
    auto first = co_await (listener->wait_for_code(state) ||
                           deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    // A callback that ends the wait has already closed the acceptor, but a timeout has not;
    // closing here covers both before the slower exchange starts.
    listener->close();
    if (first.index() != 0) co_return CoreError::auth("время ожидания входа истекло");
    auto code = std::move(std::get<0>(first));
    if (!code) co_return std::move(code).error();

    // OAuth requires the same redirect_uri as in the authorisation request, hence the one string
    // used for both.
    FormFields fields = {{"grant_type", "authorization_code"},
                         {"code", *code},
                         {"redirect_uri", redirect_uri},
                         {"client_id", client->id},
                         {"code_verifier", verifier}};
    if (client->secret) fields.emplace_back("client_secret", *client->secret);
    // Only a starting value; both branches below overwrite it.
    Result<TokenGrant> grant = CoreError::auth("");
    // The in-place branch blocks the thread running this coroutine until curl is done, and it
    // alone uses steps.token_access.
    if (steps.request_tokens)
        grant = co_await steps.request_tokens(endpoints->token, std::move(fields));
    else
        grant = oauth_token_request(endpoints->token, fields, steps.token_access);
    if (!grant) co_return grant;

    // The consent page may have been answered for another account than the one
    // typed; tokens that do not open the typed mailbox are never stored.
    Status opens;
    if (steps.verify_login) {
        opens = co_await steps.verify_login(login_hint, grant->access_token);
    } else {
        ImapAuth bearer(ImapAuth::Bearer{grant->access_token});
        opens = co_await verify_mailbox_login(login_hint, std::move(bearer), provider);
    }
    if (!opens) co_return std::move(opens).error();
    co_return grant;
}

}  // namespace vrk::mail
