// The OAuth authorisation against loopback fakes: a "browser" that calls the
// redirect listener, and a token endpoint that records the form it receives
// (or never answers). Then the tokens in the vault under the account's key.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <thread>

#include "app/secrets/oauth_tokens.hpp"
#include "core/mail/oauth/authorize.hpp"
#include "core/mail/oauth/pkce_challenge.hpp"
#include "core/mail/oauth/redirect_listener.hpp"
#include "platform/credential_store/memory_store.hpp"
#include "tests/imap/run_async.hpp"
#include "tests/support/fake_token_endpoint.hpp"

namespace vrk::mail {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

using test::FakeTokenEndpoint;

// One request to the redirect listener, as a browser sends it; the answer's text.
std::string browse(std::uint16_t port, const std::string& request) {
    // The io_context is never run: the calls below are the blocking ones, so the function holds
    // its thread until the listener has answered and closed the connection. That is why the tests
    // call it from a thread of their own.
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket, asio::buffer(request));
    std::string answer;
    boost::system::error_code error;
    // With no completion condition the read goes on until an error, and the usual one is end of
    // file when the listener closes. Taking the error by reference keeps that from throwing; an
    // exception leaving the browser thread would end the whole test program.
    asio::read(socket, asio::dynamic_buffer(answer), error);
    return answer;
}

// The target goes into the request line as it stands, so callers write `+` and percent escapes
// themselves.
std::string get(std::uint16_t port, const std::string& target) {
    return browse(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(TokenRequest, AnswersAndFailures) {
    struct Case {
        int status;
        std::string body;
        std::optional<TokenGrant> grant;  // expires_at relative to now
        // The start of the expected error text, compared as a prefix; unused in the rows that
        // expect a grant.
        std::string error;
    };
    // The second row has neither a lifetime nor a refresh token: 3600 seconds are assumed and the
    // refresh token stays empty. The last two rows answer 200, yet a JSON body without an access
    // token and a body that is not JSON end in the same decoding error.
    const Case cases[] = {
        {200, R"({"access_token":"at","expires_in":60,"refresh_token":"rt","scope":"x"})", TokenGrant{"at", "rt", 60}, ""},
        {200, R"({"access_token":"at"})", TokenGrant{"at", std::nullopt, 3600}, ""},
        {400, R"({"error":"invalid_grant"})", std::nullopt, R"(авторизация: обмен кода: {"error":"invalid_grant"})"},
        {200, R"({"expires_in":60})", std::nullopt, "сеть: error decoding response body"},
        {200, "<html>", std::nullopt, "сеть: error decoding response body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        FakeTokenEndpoint endpoint(c.status, c.body);
        // Taken before the request, so the expiry cannot lie below this time plus the lifetime.
        // For a lifetime of 60 the accepted range is `before + 60` to `before + 65`, the five
        // seconds being room for a slow run.
        const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
        auto got = oauth_token_request(endpoint.url(), {{"grant_type", "refresh_token"}, {"refresh_token", "r t&"}},
                                       {.allow_loopback_http = true});
        // The space in `r t&` must arrive as `+` and the ampersand as `%26`, or the value would
        // split into two fields. A list of exactly one form also shows that a failed answer is not
        // followed by a second request.
        EXPECT_EQ(endpoint.forms(), std::vector<std::string>{"grant_type=refresh_token&refresh_token=r+t%26"});
        if (c.grant) {
            ASSERT_TRUE(got.ok()) << got.error().text();
            EXPECT_EQ(got->access_token, c.grant->access_token);
            EXPECT_EQ(got->refresh_token, c.grant->refresh_token);
            EXPECT_GE(got->expires_at, before + c.grant->expires_at);
            EXPECT_LE(got->expires_at, before + c.grant->expires_at + 5);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_TRUE(got.error().text().starts_with(c.error)) << got.error().text();
        }
    }
}

TEST(TokenRequest, StalledEndpointFailsAfterTheLimit) {
    FakeTokenEndpoint endpoint(200, "", /*stall=*/true);
    // The endpoint takes the request and never answers, so nothing but the 300 ms limit can end
    // this call.
    auto got = oauth_token_request(endpoint.url(), {{"grant_type", "refresh_token"}},
                                   {.limit = std::chrono::milliseconds(300), .allow_loopback_http = true});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().kind(), CoreError::Kind::Network);
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(got.error().network_failure(), nullptr);
    EXPECT_TRUE(got.error().network_failure()->timed_out);
}

TEST(RedirectTarget, FieldsAndQuery) {
    EXPECT_EQ(request_target("GET /callback?a=1 HTTP/1.1\r\n"), "/callback?a=1");
    // A request line without a second word gives the root path, which the listener treats like any
    // other unknown page.
    EXPECT_EQ(request_target("GET"), "/");
    EXPECT_EQ(request_target(""), "/");
    // The path plays no part in the parsing. A repeated name keeps its last value (`state` is 2),
    // a name without `=` gets an empty value, and the text from `#` on is dropped.
    const auto q = query_parameters("/callbackX?code=a%2Fb+c&state=1&state=2&e#frag");
    EXPECT_EQ(q, (std::map<std::string, std::string>{{"code", "a/b c"}, {"e", ""}, {"state", "2"}}));
}

// The sign-in with a browser thread that does what the test says once the
// consent page is "opened".
struct SignIn {
    // The default answer grants the token `fresh`, the one value that `verify_login` in `run`
    // accepts. A test that wants the mailbox to refuse passes another answer.
    explicit SignIn(std::string token_answer = R"({"access_token":"fresh","expires_in":3600,"refresh_token":"rt"})")
        : tokens(200, std::move(token_answer)) {}

    FakeTokenEndpoint tokens;
    // Stays empty until a consent link is opened, so a test can tell that a sign-in ended before
    // that step.
    std::string opened;
    // Filled on the browser thread and read by the tests after `run` has joined it, hence no lock.
    std::vector<std::string> answers;
    std::vector<std::pair<std::string, std::string>> verified;
    std::thread browser;

    // Covers the case where `run` is left by an exception. Destroying a joinable std::thread
    // terminates the program, and the thread still uses the members of this object.
    ~SignIn() {
        if (browser.joinable()) browser.join();
    }

    // `visit` gets the listener's port and the state from the consent URL.
    template <class Visit>
    Result<TokenGrant> run(Visit visit, std::optional<OAuthClientId> client = OAuthClientId{"client 1", std::nullopt},
                           MailProvider provider = MailProvider::Gmail,
                           std::chrono::steady_clock::duration wait = std::chrono::seconds(30)) {
        AuthorizeSteps steps;
        steps.endpoints = OAuthEndpoints{"https://accounts.example.test/o/oauth2/v2/auth?x=1", tokens.url(), "mail scope"};
        steps.token_access.allow_loopback_http = true;
        steps.browser_wait = wait;
        // The visit needs a thread of its own: made inline, it would wait for answers from the
        // very sign-in that is waiting for this call to return. An empty result tells the sign-in
        // that the link was opened.
        steps.open_link = [this, visit](const std::string& url) -> std::optional<std::string> {
            opened = url;
            const auto q = query_parameters(url);
            const auto redirect = q.at("redirect_uri");
            // The last colon of the decoded redirect address stands before the port, and `stoi`
            // stops at the first character that is not a digit, so a path after the port does no
            // harm.
            const auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
            const std::string state = q.at("state");
            // Port, state and visit are copied because the thread outlives this call. Assigning
            // over a thread that is still joinable would terminate the program, so `run` joins it
            // before it returns.
            browser = std::thread([this, visit, port, state] { visit(*this, port, state); });
            return std::nullopt;
        };
        // The address and token are taken by value so that the coroutine keeps its own copies. The
        // closure itself must live until the coroutine ends; `steps` does, as a local of `run`.
        steps.verify_login = [this](std::string address, std::string token) -> asio::awaitable<Status> {
            verified.emplace_back(address, token);
            co_return token == "fresh" ? Status{} : Status(CoreError::imap("AUTHENTICATE failed"));
        };
        asio::io_context io;
        auto grant = test::run_async(io, oauth_authorize(provider, "  Ivan.Petrov@Gmail.com ", std::move(client), steps));
        // The sign-in may end before the browser has read the last answer it was sent.
        if (browser.joinable()) browser.join();
        return grant;
    }
};

TEST(OAuthAuthorize, OtherRequestsAndForeignCallbacksDoNotEndTheWait) {
    SignIn s;
    // All five requests come from one thread, each sent after the previous answer was read to its
    // end, so the answers stand in the order of the requests. Only the fifth carries the real
    // state and ends the wait; a forged refusal must not end it either.
    auto grant = s.run([](SignIn& s, std::uint16_t port, const std::string& state) {
        s.answers.push_back(get(port, "/favicon.ico"));
        s.answers.push_back(browse(port, "\r\n"));
        s.answers.push_back(get(port, "/callback?state=forged&code=evil"));
        s.answers.push_back(get(port, "/callback?state=forged&error=access_denied"));
        // The longer path `/callbackX` is accepted too: the state decides, not the exact path.
        s.answers.push_back(get(port, "/callbackX?code=the+code&state=" + state));
    });
    ASSERT_TRUE(grant.ok()) << grant.error().text();
    EXPECT_EQ(grant->access_token, "fresh");
    EXPECT_EQ(grant->refresh_token, "rt");

    ASSERT_EQ(s.answers.size(), 5u);
    EXPECT_EQ(s.answers[0], "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(s.answers[1], "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_NE(s.answers[2].find("Вход не завершён"), std::string::npos);
    EXPECT_NE(s.answers[3].find("Вход не завершён"), std::string::npos);
    EXPECT_NE(s.answers[4].find("Готово"), std::string::npos);

    // The consent page's address: the endpoint's own query, then the ten parameters in order.
    const auto q = query_parameters(s.opened);
    // The endpoint already has a query, so the parameters are joined with `&` and not with a
    // second `?`. The expected text stops before the port, which is known only at run time.
    EXPECT_TRUE(s.opened.starts_with("https://accounts.example.test/o/oauth2/v2/auth?x=1&response_type=code&"
                                     "client_id=client+1&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
        << s.opened;
    EXPECT_NE(s.opened.find("&scope=mail+scope&state="), std::string::npos);
    EXPECT_NE(s.opened.find("&code_challenge_method=S256&access_type=offline&prompt=consent&"
                            "login_hint=Ivan.Petrov%40Gmail.com"),
              std::string::npos);
    EXPECT_EQ(q.at("state").size(), 22u);
    // The S256 challenge is a SHA-256 digest in base64url without padding: 32 bytes make 43
    // characters.
    EXPECT_EQ(q.at("code_challenge").size(), 43u);

    // The exchange carries the code, the same redirect and the verifier of the challenge.
    const auto forms = s.tokens.forms();
    // One form for five requests: the forged code was never exchanged.
    ASSERT_EQ(forms.size(), 1u);
    // The parser looks for a query after `?`, so one is put before the form body.
    const auto form = query_parameters("?" + forms[0]);
    EXPECT_EQ(forms[0].substr(0, forms[0].find("&code=")), "grant_type=authorization_code");
    EXPECT_EQ(form.at("code"), "the code");
    EXPECT_EQ(form.at("redirect_uri"), q.at("redirect_uri"));
    EXPECT_EQ(form.at("client_id"), "client 1");
    EXPECT_EQ(pkce_challenge(form.at("code_verifier")), q.at("code_challenge"));
    // The client was given without a secret, and the field is then left out instead of being sent
    // empty.
    EXPECT_EQ(form.count("client_secret"), 0u);

    // The tokens were tried on the typed mailbox before they were given back.
    EXPECT_EQ(s.verified, (std::vector<std::pair<std::string, std::string>>{{"Ivan.Petrov@Gmail.com", "fresh"}}));
}

TEST(OAuthAuthorize, EndsOnTheProvidersAnswerOrTheDeadline) {
    {
        SignIn s;
        // The return has both a code and an error. The error wins, and the code is not exchanged,
        // as the empty list of forms shows.
        auto refused = s.run([](SignIn&, std::uint16_t port, const std::string& state) {
            get(port, "/callback?state=" + state + "&code=c&error=access_denied");
        });
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), "авторизация: провайдер отклонил вход: access_denied");
        EXPECT_TRUE(s.tokens.forms().empty());
    }
    {
        SignIn s;
        // The right state with neither code nor error also ends the wait, with the same text as a
        // wrong state.
        auto no_code = s.run([](SignIn&, std::uint16_t port, const std::string& state) {
            get(port, "/callback?state=" + state);
        });
        ASSERT_FALSE(no_code.ok());
        EXPECT_EQ(no_code.error().text(), "авторизация: неверный state — возможна подмена редиректа");
    }
    {
        SignIn s;
        // The link is opened but the visit does nothing, so the 50 ms deadline ends the wait.
        auto late = s.run([](SignIn&, std::uint16_t, const std::string&) {}, OAuthClientId{"id", "secret"},
                          MailProvider::Gmail, std::chrono::milliseconds(50));
        ASSERT_FALSE(late.ok());
        EXPECT_EQ(late.error().text(), "авторизация: время ожидания входа истекло");
    }
}

TEST(OAuthAuthorize, TokensOfAnotherMailboxAreRefused) {
    // The exchange itself succeeds here; the refusal comes from trying the token on the mailbox,
    // and its error is passed on unchanged.
    SignIn s(R"({"access_token":"someone else's"})");
    auto grant = s.run([](SignIn&, std::uint16_t port, const std::string& state) {
        get(port, "/callback?code=c&state=" + state);
    });
    ASSERT_FALSE(grant.ok());
    EXPECT_EQ(grant.error().text(), "IMAP: AUTHENTICATE failed");
}

TEST(OAuthAuthorize, ProviderAndClientAreCheckedFirst) {
    // One object serves both runs, which works because neither gets as far as opening a link. The
    // last check covers both.
    SignIn s;
    auto none = [](SignIn&, std::uint16_t, const std::string&) {};
    EXPECT_EQ(s.run(none, std::nullopt).error().text(), "авторизация: не задан client_id для gmail");
    EXPECT_EQ(s.run(none, OAuthClientId{"id", {}}, MailProvider::Custom).error().text(),
              "авторизация: провайдер без OAuth");
    EXPECT_TRUE(s.opened.empty());
}

// The web version's return carries a one-time key instead of a code: only a
// return with the sign-in's state and a key or a refusal ends the wait.
TEST(RedirectListener, AWebVersionReturnEndsTheWaitOnlyWithItsStateAndAKeyOrARefusal) {
    for (const std::string ending : {"&k=key+1", "&error=access_denied"}) {
        asio::io_context io;
        auto listener = RedirectListener::open(io.get_executor());
        ASSERT_TRUE(listener.ok()) << listener.error().text();
        std::vector<std::string> pages;
        // The thread may connect before the wait below begins: the listener has been open since
        // `open`, and the connection is held until it is accepted. The captured references stay
        // valid because the thread is joined inside this scope.
        std::thread browser([&, port = listener->port()] {
            pages.push_back(get(port, "/favicon.ico"));
            pages.push_back(get(port, "/callback?state=forged&k=evil"));
            // The state matches, but there is neither a key nor an error, so the wait goes on.
            pages.push_back(get(port, "/callback?state=s1"));
            pages.push_back(get(port, "/callback?state=s1" + ending));
        });
        // One of these names must come with the right state for a return to count.
        std::vector<std::string> keys = {"k", "error"};
        auto returned = test::run_async(io, listener->wait_for_return("s1", std::move(keys)));
        // Joined before the first ASSERT after the thread's start, since an ASSERT returns at once
        // and would destroy a joinable thread.
        browser.join();
        ASSERT_TRUE(returned.ok()) << returned.error().text();
        EXPECT_EQ(returned->count("state"), 1u);
        // Tells which request ended the wait: `error` is present for the refusal and absent for
        // the key.
        EXPECT_EQ(returned->count("error"), ending.find("error") != std::string::npos ? 1u : 0u);
        ASSERT_EQ(pages.size(), 4u);
        EXPECT_EQ(pages[0], "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        EXPECT_NE(pages[1].find("Вход не завершён"), std::string::npos);
        EXPECT_NE(pages[2].find("Вход не завершён"), std::string::npos);
        // A refusal is shown as an unfinished sign-in, though it ends the wait.
        EXPECT_NE(pages[3].find(ending.starts_with("&k") ? "Готово" : "Вход не завершён"), std::string::npos) << ending;
    }
}

TEST(OAuthTokens, StoredUnderTheAccountKey) {
    auto store = std::make_shared<platform::MemoryCredentialStore>();
    secrets::Vault vault(store);
    // The id is built from the trimmed address in lower case, so the same mailbox typed
    // differently finds the same entry.
    auto id = secrets::store_oauth_tokens(vault, MailProvider::Gmail, "  Ivan.Petrov@Gmail.com ",
                                          TokenGrant{"at", std::nullopt, 100});
    ASSERT_TRUE(id.ok()) << id.error().text();
    EXPECT_EQ(*id, "gmail:ivan.petrov@gmail.com");
    auto back = secrets::vault_get_credentials(vault, "account:gmail:ivan.petrov@gmail.com");
    // Two levels: the read can fail, or succeed and find nothing. Both are ruled out before the
    // double dereference.
    ASSERT_TRUE(back.ok() && back->has_value());
    EXPECT_EQ(**back, secrets::Credentials(secrets::Tokens{"at", std::nullopt, 100}));
}

}  // namespace
}  // namespace vrk::mail
