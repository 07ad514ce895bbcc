// Requests to the organisation's web version and finding it, against a
// loopback HTTPS responder of the test CA standing in for its names: the
// address of a request, what its answers and failures become, and that a
// plain-http address is never spoken to. Then reading its token answers.
#include <gtest/gtest.h>

#include "core/mail/oauth/web_version.hpp"
#include "core/mail/oauth/yandex_app_records.hpp"
#include "core/net/trust_roots.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/web_responder.hpp"

namespace vrk::mail {
namespace {

// The members are built in the order of their declaration, which matters here: the authority needs
// the folder, and the responder needs a certificate from the authority. Only then can the
// constructor body read the responder's port.
class WebVersion : public ::testing::Test {
protected:
    WebVersion() {
        EXPECT_TRUE(net::add_test_trust_anchor(ca.ca_pem()));
        // The two empty fields in front stand for any host and any port, so requests to the
        // example.org names land on the responder, while the URL, the Host header and the
        // certificate check keep the real name.
        access.web.connect_to = {"::127.0.0.1:" + std::to_string(web.port())};
    }

    test::TempDir folder;
    test::TestCa ca{folder.path()};
    // The certificate lists the https host names used below; a name missing here would fail
    // verification before any answer was read.
    test::WebResponder web{ca.issue_server("web", {"web.example.org", "org.example.org", "second.example.org"})};
    WebVersionAccess access;
};

TEST_F(WebVersion, ARequestGoesToTheApiPathAndItsAnswerIsReadAsTheUserShouldSeeIt) {
    web.answer("/api/yandex/app/start", {200, R"({"id":"s"})", {}});
    // The slashes at the end of the address are trimmed before "/api/" and the path are joined on,
    // so three of them still give "/api/yandex/app/start".
    auto answered = web_version_request("https://web.example.org///", "yandex/app/start", json::Value{{"a", 1}}, access);
    ASSERT_TRUE(answered) << answered.error().text();
    EXPECT_EQ((*answered)["id"], "s");
    const auto request = web.requests().at(0);
    EXPECT_TRUE(request.head.starts_with("POST /api/yandex/app/start HTTP/1.1\r\n")) << request.head;
    EXPECT_NE(request.head.find("\r\nx-vorna: 1\r\n"), std::string::npos);
    EXPECT_NE(request.head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(request.body, R"({"a":1})");

    struct Case {
        int status;
        std::string body;
        std::optional<std::string> failure;  // nothing: the answer is JSON null
    };
    // A success whose body is not JSON counts as an answer of null, not as a failure. For other
    // statuses the server's "error" is shown if it is a string; the number 42 and a body that is
    // not JSON both give the general refusal.
    const std::vector<Case> cases = {
        {200, "<html>", std::nullopt},
        {403, R"({"error":"вход через Яндекс не разрешён"})", "авторизация: вход через Яндекс не разрешён"},
        {502, "Bad Gateway", "авторизация: веб-версия «Ворны» отказала"},
        {500, R"({"error":42})", "авторизация: веб-версия «Ворны» отказала"},
    };
    for (const auto& c : cases) {
        web.answer("/api/p", {c.status, c.body, {}});
        auto result = web_version_request("https://web.example.org", "p", json::Value::object(), access);
        if (!c.failure) {
            ASSERT_TRUE(result) << c.body;
            EXPECT_TRUE(result->is_null());
        } else {
            ASSERT_FALSE(result) << c.body;
            EXPECT_EQ(result.error().text(), *c.failure);
        }
    }

    // Taken before the two failing requests and compared after them, which proves that neither
    // reached the responder.
    const std::size_t asked = web.requests().size();
    auto plain = web_version_request("http://web.example.org", "p", json::Value::object(), access);
    EXPECT_EQ(plain.error().text(),
              "авторизация: веб-версия «Ворны» недоступна: адрес не принят (нужен https): http://web.example.org/api/p");
    // Sends connections to another loopback port where the responder does not listen. Only the
    // start of the message is compared, because the reason after it comes from the connection
    // attempt.
    access.web.connect_to = {"::127.0.0.1:9"};
    auto closed = web_version_request("https://web.example.org", "p", json::Value::object(), access);
    EXPECT_TRUE(closed.error().text().starts_with("авторизация: веб-версия «Ворны» недоступна: ")) << closed.error().text();
    EXPECT_EQ(web.requests().size(), asked);
}

TEST_F(WebVersion, TheFirstServiceThatNamesAnHttpsWebVersionIsTaken) {
    int probes = 0;
    web.answer_with("/v1/admin/config", [&](const test::SeenRequest& r) {
        ++probes;
        // This service fails on two counts, the status 500 and a web address without https, so the
        // search must go on to the next one.
        if (r.head.find("Host: org.example.org") != std::string::npos)
            return test::CannedAnswer{500, R"({"web":"http://web.example.org"})", {}};
        return test::CannedAnswer{200, R"({"web":"https://web.example.org//"})", {}};
    });
    const std::vector<std::string> candidates = {" ",  "http://plain.example.org", "https://org.example.org/",
                                                 "https://org.example.org", "https://second.example.org"};
    EXPECT_EQ(find_web_version(candidates, access), "https://web.example.org");
    // The repeat of the first service is not probed again; the plain one not at all.
    EXPECT_EQ(probes, 2);
    // The probe posts an empty JSON object and leaves out the x-vorna header that
    // web_version_request sends.
    EXPECT_EQ(web.requests().back().body, "{}");
    EXPECT_EQ(web.requests().back().head.find("x-vorna"), std::string::npos);

    // A value shorter than the https scheme must simply not match, leaving no result.
    web.answer("/v1/admin/config", {200, R"({"web":"htt"})", {}});
    EXPECT_EQ(find_web_version({"https://org.example.org"}, access), std::nullopt);
}

TEST(YandexAppRecords, TokenAnswersAndTheStart) {
    constexpr std::int64_t kNow = 1'780'000'000;
    struct Case {
        std::string answer;
        // The refresh token already held. It is used when the answer brings none, and a number in
        // that place counts as none.
        std::optional<std::string> fallback;
        std::optional<std::string> refresh;
        std::int64_t expires_at;
    };
    // A missing, fractional or too large lifetime is replaced by 3600 seconds, so those rows
    // expect kNow + 3600. Zero and negative values are taken as they are: -60 gives kNow - 60. The
    // largest signed value would overflow when added to kNow and stops at the maximum instead,
    // while 18446744073709551615 does not fit a signed number and gets the default.
    const std::vector<Case> cases = {
        {R"({"accessToken":"a","refreshToken":"r2","expiresIn":100})", "r1", "r2", kNow + 100},
        {R"({"accessToken":"a"})", "r1", "r1", kNow + 3600},
        {R"({"accessToken":"a","refreshToken":7})", std::nullopt, std::nullopt, kNow + 3600},
        {R"({"accessToken":"a","expiresIn":1.5})", std::nullopt, std::nullopt, kNow + 3600},
        {R"({"accessToken":"a","expiresIn":0})", std::nullopt, std::nullopt, kNow},
        {R"({"accessToken":"a","expiresIn":-60})", std::nullopt, std::nullopt, kNow - 60},
        {R"({"accessToken":"a","expiresIn":9223372036854775807})", std::nullopt, std::nullopt,
         std::numeric_limits<std::int64_t>::max()},
        {R"({"accessToken":"a","expiresIn":18446744073709551615})", std::nullopt, std::nullopt, kNow + 3600},
    };
    for (const auto& c : cases) {
        // The time is passed in, so the expiry can be compared exactly without depending on the
        // clock.
        auto grant = parse_yandex_token(json::Value::parse(c.answer), c.fallback, kNow);
        ASSERT_TRUE(grant) << c.answer;
        EXPECT_EQ(*grant, (TokenGrant{"a", c.refresh, c.expires_at})) << c.answer;
    }
    // The access token must be a string that is not empty. An answer that is null or a list gives
    // the same error and must not throw.
    for (const char* refused : {R"({"accessToken":""})", R"({"accessToken":1})", "null", R"(["a"])"})
        EXPECT_EQ(parse_yandex_token(json::Value::parse(refused), "r", kNow).error().text(),
                  "авторизация: Яндекс не выдал доступ")
            << refused;

    EXPECT_TRUE(read_yandex_start(json::Value::parse(R"({"id":"s","url":"https://oauth.yandex.ru/authorize?x"})")));
    for (const char* refused : {R"({"id":"","url":"https://oauth.yandex.ru/a"})", R"({"id":"s","url":"https://oauth.yandex.ru"})",
                                R"({"id":"s","url":"https://oauth.yandex.ru.evil.example/a"})", R"({"id":"s"})", "null"})
        EXPECT_EQ(read_yandex_start(json::Value::parse(refused)).error().text(),
                  "авторизация: веб-версия «Ворны» не начала вход через Яндекс")
            << refused;
}

}  // namespace
}  // namespace vrk::mail
