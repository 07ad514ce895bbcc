// The browser's return is taken only with this sign-in's state: any process on
// the computer can reach the loopback port. Nothing is stored before Yandex's
// tokens have opened the mailbox over IMAP.
#include "app/accounts/yandex_web_sign_in.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

#include "app/accounts/mail_discovery.hpp"
#include "app/accounts/mailbox_start.hpp"
#include "app/accounts/sign_in_services.hpp"
#include "app/secrets/oauth_tokens.hpp"
#include "app/shell/organisation_lookups.hpp"
#include "core/dns/chat_service.hpp"
#include "core/mail/oauth/redirect_listener.hpp"
#include "core/mail/oauth/web_version.hpp"
#include "core/mail/oauth/yandex_app_records.hpp"
#include "core/text/random_token.hpp"
#include "core/text/unicode.hpp"

namespace vrk::accounts {
namespace {

namespace asio = boost::asio;

// 16 bytes are 128 bits, far too many to guess through the loopback port during the wait.
constexpr std::size_t kStateBytes = 16;

}  // namespace

asio::awaitable<std::optional<std::string>> find_web_version(const shell::AppHandle& app,
                                                             const shell::AppState& state, std::string email) {
    const SignInServices& services = sign_in_services(app);
    co_return co_await app.runtime().run_blocking([&] {
        std::vector<std::string> candidates;
        // Without an "@" there is no domain to look up, so only the addresses appended below are
        // tried.
        if (email.find('@') != std::string::npos)
            if (auto service = dns::discover_chat_service(email, services.discovery.lookup))
                candidates.push_back(std::move(*service));
        for (auto& address : organisation_server_addresses(app, state)) candidates.push_back(std::move(address));
        return mail::find_web_version(candidates, services.web_version);
    });
}

// Every step returns its failure at once, and the account is created only near the end, so an
// abandoned or refused sign-in leaves no mailbox behind.
asio::awaitable<Result<std::string>> yandex_web_sign_in(const shell::AppHandle& app, shell::AppState& state,
                                                        std::string email, std::string label) {
    using namespace asio::experimental::awaitable_operators;
    const SignInServices& services = sign_in_services(app);
    // Normalised once here, because the address is later compared with Yandex's answer by plain
    // equality.
    email = text::to_lower(text::trim(email));
    if (!email.empty())
        if (auto refusal = shell::check_space_domain_policy(state, email)) co_return CoreError::auth(*refusal);

    const auto web = co_await find_web_version(app, state, email);
    if (!web)
        co_return CoreError::auth(
            "вход через Яндекс идёт через веб-версию «Ворны» вашей организации, а её адрес не найден — подключите "
            "ящик паролем приложения");

    // Opened before the start request, which has to carry the listener's port, and so already
    // listening when the browser comes back.
    auto listener = mail::RedirectListener::open(co_await asio::this_coro::executor);
    if (!listener) co_return std::move(listener).error();
    const std::string sign_in_state = text::random_url_token(kStateBytes);
    auto started = co_await app.runtime().run_blocking([&] {
        return mail::web_version_request(*web, mail::kYandexAppStart,
                                         mail::yandex_start_request(email, listener->port(), sign_in_state),
                                         services.web_version);
    });
    if (!started) co_return std::move(started).error();
    auto start = mail::read_yandex_start(*started);
    if (!start) co_return std::move(start).error();
    // open_link answers with a failure text, so a value here means the link was not opened.
    if (auto failure = app.shell().open_link(start->url)) co_return CoreError::auth(*failure);

    // Named: g++ 12 cannot keep a braced list of literals alive across a co_await.
    std::vector<std::string> return_keys = {"k", "error"};
    // The wait is counted from here, once the link has been handed over, and covers the user's
    // whole stay in the browser.
    asio::steady_timer deadline(co_await asio::this_coro::executor, services.browser_wait);
    // Whichever side finishes first cancels the other; a failure the listener returns as a result
    // counts as finishing too. as_tuple makes the timer hand over its error code as a value
    // instead of throwing when it is cancelled.
    auto first = co_await (listener->wait_for_return(sign_in_state, std::move(return_keys)) ||
                           deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    // Closed before the outcome is looked at, so the port is released on every path below.
    listener->close();
    // Index 0 is the browser's return and 1 the deadline. The "5 минут" in the text is the default
    // browser_wait, 300 s / 60; changing that default means changing the text.
    if (first.index() != 0) co_return CoreError::auth("вход через Яндекс не завершён за 5 минут — попробуйте ещё раз");
    auto returned = std::move(std::get<0>(first));
    if (!returned) co_return std::move(returned).error();
    app.shell().bring_to_front();

    // A refusal at Yandex comes back without a key; the web version's answer
    // to the empty key tells the user what happened.
    const auto key = returned->find("k");
    auto finished = co_await app.runtime().run_blocking([&] {
        return mail::web_version_request(
            *web, mail::kYandexAppFinish,
            mail::yandex_finish_request(start->id, key == returned->end() ? std::string() : key->second),
            services.web_version);
    });
    if (!finished) co_return std::move(finished).error();
    const std::string answered = mail::yandex_finish_email(*finished);
    // An empty answer ends here as well, before it could be compared or stored as an address.
    if (answered.find('@') == std::string::npos) co_return CoreError::auth("Яндекс не сообщил адрес почты");
    if (!email.empty() && email != answered)
        co_return CoreError::auth("в Яндексе вы вошли как " + answered + ", а подключали " + email);
    auto tokens = mail::parse_yandex_token(*finished, std::nullopt, services.now());
    if (!tokens) co_return std::move(tokens).error();

    auto account_id = co_await finish_oauth_account(app, state, mail::MailProvider::Yandex, answered, std::move(label),
                                                    secrets::tokens_from_grant(std::move(*tokens)));
    if (!account_id) co_return account_id;
    // The setting's key contains the new account id, so this write can only follow the creation of
    // the account.
    auto remembered = co_await app.runtime().run_blocking(
        [&] { return state.store().set_setting("oauth_via:" + *account_id, *web); });
    if (!remembered) co_return std::move(remembered).error();
    co_return account_id;
}

}  // namespace vrk::accounts
