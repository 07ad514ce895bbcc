// Adding a Gmail mailbox by its browser sign-in in the real window. The
// provider's names stay the program's own: the window is started with test
// routes that lead "oauth2.googleapis.com" and "imap.gmail.com" to fakes on
// 127.0.0.1 whose certificates (of test authorities the window trusts) carry
// those names. The "browser" is an xdg-open of the test's own that fetches the
// consent address with curl, routed the same way: the fake provider answers
// with its redirect to the program's loopback listener. The access token it
// hands out is the Dovecot user's password, which Dovecot's XOAUTH2 accepts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "core/mail/oauth/redirect_listener.hpp"
#include "tests/support/dovecot.hpp"
#include "tests/support/dovecot_mailbox.hpp"
#include "tests/support/secret_service.hpp"
#include "tests/support/test_ca.hpp"
#include "tests/support/web_responder.hpp"
#include "tests/window/driven_window.hpp"

namespace vrk {
namespace {

constexpr const char* kLogin = "ivan.petrov@gmail.com";
constexpr const char* kAccessToken = "window-access-token";
constexpr int kLetters = 2;

// The consent page and the token endpoint of the provider, one HTTPS server
// under both of the provider's names.
class FakeGoogle {
public:
    explicit FakeGoogle(const std::filesystem::path& folder)
        : ca_(folder, "Vorna OAuth Test CA", "oauth"),
          server_(ca_.issue_server("google", {"accounts.google.com", "oauth2.googleapis.com"})) {
        // The user consents at once: back to the program with a code and the state it sent.
        server_.answer_with("/o/oauth2/v2/auth", [](const test::SeenRequest& request) {
            auto query = mail::query_parameters(request.target);
            return test::CannedAnswer{302, "", {"Location: " + query["redirect_uri"] + "?code=window-code&state=" + query["state"]}};
        });
        server_.answer("/token", {200, std::string(R"({"access_token":")") + kAccessToken +
                                           R"(","expires_in":3600,"refresh_token":"window-refresh"})"});
    }

    std::uint16_t port() const { return server_.port(); }
    const std::string& ca_pem() const { return ca_.ca_pem(); }
    std::vector<test::SeenRequest> requests() const { return server_.requests(); }

private:
    test::TestCa ca_;
    test::WebResponder server_;
};

TEST(OAuthWindow, TheBrowserSignInAddsTheMailboxAndItSynchronises) {
    std::string why_not;
    auto* keyring = test::PrivateKeyring::shared(why_not);
    ASSERT_NE(keyring, nullptr) << why_not;
    test::TempDir temp;
    // The token is the password Dovecot checks; XOAUTH2 beside the plain login
    // the harness fills the inbox with.
    test::DovecotServer imap({{kLogin, kAccessToken}}, "auth_mechanisms = plain login xoauth2\n", {"imap.gmail.com"});
    std::vector<std::string> letters;
    for (int n = 1; n <= kLetters; ++n)
        letters.push_back(test::plain_letter("oauth-" + std::to_string(n) + "@gmail.test", "Письмо " + std::to_string(n), "Текст."));
    test::append_to_inbox(imap, kLogin, kAccessToken, letters);
    FakeGoogle google(temp.path());

    const auto ca_file = temp.path() / "ca.pem";
    std::ofstream(ca_file) << imap.ca_pem() << google.ca_pem();
    const auto opened = temp.path() / "opened.txt";
    const auto bin = temp.path() / "bin";
    std::filesystem::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\n"
               << "printf '%s\\n' \"$1\" >> '" << opened.string() << "'\n"
               << "exec curl --silent --show-error --location --output /dev/null --cacert '" << ca_file.string()
               << "' --connect-to accounts.google.com:443:127.0.0.1:" << google.port() << " \"$1\"\n";
    }
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");

    test::DrivenWindow window(
        {keyring->bus_address(),
         {"--test-trust", ca_file.string(), "--test-route",
          "imap.gmail.com:993=127.0.0.1:" + std::to_string(imap.port()), "--test-route",
          "oauth2.googleapis.com:443=127.0.0.1:" + std::to_string(google.port())},
         {{"PATH", path}, {"VRK_GMAIL_CLIENT_ID", "window-client"}, {"VRK_GMAIL_CLIENT_SECRET", std::nullopt}}});
    auto& page = window.page();
    const auto shots = test::test_output_folder("OAuthWindow");

    page.click(page.wait_for("section.welcome button", "Подключить ящик"));
    page.wait_for("[role='dialog'][aria-labelledby='add-mailbox-title']");
    page.click(page.wait_for("[role='radio']", "Gmail"));
    page.type(page.wait_for("input[name='email']"), kLogin);
    page.type(*page.find("input[name='label']"), "Gmail");
    const auto browser = page.wait_for("footer button", "Войти через браузер");
    page.screenshot(shots / "dialog-gmail.png");
    page.execute("window.__progress = []; window.__VRK__.listen('sync-progress', (m) => window.__progress.push(m.payload));");
    page.click(browser);

    ASSERT_TRUE(page.wait_gone("[aria-labelledby='add-mailbox-title']"))
        << page.execute("return document.body.innerText") << imap.log();
    ASSERT_TRUE(page.wait_until([&] {
        return page.execute("return window.__progress.some((p) => p.phase === 'done')").get<bool>();
    })) << page.execute("return JSON.stringify(window.__progress)");
    EXPECT_EQ(page.execute("return window.__progress[0].accountId"), std::string("gmail:") + kLogin);
    EXPECT_TRUE(page.wait_until([&] { return page.find_all(".mail-list .row").size() == kLetters; }))
        << page.execute("return document.body.innerText");
    page.screenshot(shots / "gmail-synchronised.png");

    // The "browser" was handed the provider's own consent address for this
    // mailbox; the code went to the provider's token endpoint with the PKCE verifier.
    std::ifstream in(opened);
    std::string url;
    std::getline(in, url);
    EXPECT_TRUE(url.starts_with("https://accounts.google.com/o/oauth2/v2/auth?")) << url;
    const auto query = mail::query_parameters(url.substr(url.find('?')));
    EXPECT_EQ(query.at("login_hint"), kLogin);
    EXPECT_EQ(query.at("client_id"), "window-client");
    EXPECT_TRUE(query.at("redirect_uri").starts_with("http://127.0.0.1:")) << query.at("redirect_uri");
    std::vector<std::string> forms;
    for (const auto& request : google.requests())
        if (request.target == "/token") forms.push_back(request.body);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_NE(forms[0].find("code=window-code"), std::string::npos) << forms[0];
    EXPECT_NE(forms[0].find("code_verifier="), std::string::npos) << forms[0];
}

}  // namespace
}  // namespace vrk
