// The CalDAV client's exchanges on the program's asynchronous HTTP client,
// against the scripted HTTPS fake: the whole-request limit on the test's
// clock, before the answer's head and after it, redirects followed over
// https with the sign-in kept from any other host, and the proxy that the
// environment names.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "core/calendar/caldav/caldav_requests.hpp"
#include "core/calendar/caldav/dav_client.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/support/connect_proxy.hpp"

namespace vrk::calendar::caldav {
namespace {

DavClient client_of(test::GatewayBed& bed, const std::string& base) {
    auto client = dav_http_client(base, "anna@example.org", "secret", bed.clock);
    if (!client.ok()) throw std::runtime_error(client.error().text());
    return *client;
}

TEST(DavExchange, ASilentServerIsGivenUpAtTheRequestLimit) {
    struct Case {
        const char* what;
        std::optional<test::FakeReply> begun;  // none: silent before the head
        Result<std::string> outcome;
    };
    const Case cases[] = {
        {"no head", std::nullopt,
         CoreError::calendar("сервер календаря не ответил вовремя: нет ответа за 90 с")},
        // The answer stands; the body it never finished is no text.
        {"a body cut short", test::FakeReply{207, {}, {"<d:multistatus>"}, true}, std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::GatewayBed bed;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        if (c.begun)
            bed.fake.script("PROPFIND /cal/", {*c.begun});
        else
            bed.fake.script_with("PROPFIND /cal/", [&](const test::FakeRequest&) {
                released.wait();
                return test::text_reply(207, "late");
            });
        const DavClient client = client_of(bed, bed.fake.origin());
        auto running = bed.start(caldav_request(client, "PROPFIND", "/cal/", "1", "<propfind/>"));
        bed.fake.wait_for_requests(1);
        bed.clock->advance(kDavRequestLimit - std::chrono::seconds(1));
        EXPECT_EQ(running.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        bed.clock->advance(std::chrono::seconds(1));
        const auto outcome = running.get();
        release.set_value();
        ASSERT_EQ(outcome.ok(), c.outcome.ok()) << (outcome.ok() ? *outcome : outcome.error().text());
        if (outcome.ok()) EXPECT_EQ(*outcome, *c.outcome);
        else EXPECT_EQ(outcome.error().text(), c.outcome.error().text());
    }
}

TEST(DavExchange, RedirectsAreFollowedOverHttpsAndTheSignInStaysWithItsHost) {
    test::GatewayBed bed;
    const std::string other_host = "https://localhost:" + std::to_string(bed.fake.port());
    bed.fake.script("PROPFIND /old/", {test::FakeReply{301, {{"Location", bed.fake.origin() + "/new/"}}, {""}}});
    bed.fake.script("PROPFIND /new/", {test::text_reply(207, "<d:multistatus/>")});
    bed.fake.script("PROPFIND /away/", {test::FakeReply{307, {{"Location", other_host + "/elsewhere/"}}, {""}}});
    bed.fake.script("PROPFIND /elsewhere/", {test::text_reply(207, "<d:multistatus>elsewhere</d:multistatus>")});
    const DavClient client = client_of(bed, bed.fake.origin());

    auto moved = bed.run(caldav_request(client, "PROPFIND", "/old/", "0", "<propfind/>"));
    ASSERT_TRUE(moved.ok()) << moved.error().text();
    EXPECT_EQ(*moved, "<d:multistatus/>");
    const auto followed = bed.fake.requests_to("PROPFIND /new/");
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0].header("Authorization"), client.authorization);
    EXPECT_EQ(followed[0].header("Depth"), "0");
    EXPECT_EQ(followed[0].body, "<propfind/>");

    auto away = bed.run(caldav_request(client, "PROPFIND", "/away/", "0", "<propfind/>"));
    ASSERT_TRUE(away.ok()) << away.error().text();
    const auto elsewhere = bed.fake.requests_to("PROPFIND /elsewhere/");
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_EQ(elsewhere[0].header("Authorization"), "");
    EXPECT_EQ(elsewhere[0].header("Host"), "localhost:" + std::to_string(bed.fake.port()));

    // A server naming a resource by a full URL on another host does not get
    // the sign-in sent there either; on its own host it does.
    bed.fake.script("PROPFIND /named/", {test::text_reply(207, "<d:multistatus/>"), test::text_reply(207, "<d:multistatus/>")});
    ASSERT_TRUE(bed.run(caldav_request(client, "PROPFIND", other_host + "/named/", "0", "<propfind/>")).ok());
    ASSERT_TRUE(bed.run(caldav_request(client, "PROPFIND", bed.fake.origin() + "/named/", "0", "<propfind/>")).ok());
    const auto named = bed.fake.requests_to("PROPFIND /named/");
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].header("Authorization"), "");
    EXPECT_EQ(named[1].header("Authorization"), client.authorization);
}

TEST(DavExchange, TheSignInReachesOnlyTheSchemeHostAndPortOfTheBase) {
    struct Case {
        const char* url;
        bool reaches;
    };
    const std::vector<Case> cases = {
        {"https://dav.example.org/cal/", true},
        {"https://DAV.example.org:443/x", true},
        {"http://dav.example.org/cal/", false},
        {"https://dav.example.org:8443/cal/", false},
        {"https://evil.example.org/cal/", false},
        {"https://dav.example.org.evil.org/", false},
        {"https://dav.example.org@evil.org/", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(dav_sign_in_reaches("https://dav.example.org", c.url), c.reaches);
    }
}

TEST(DavExchange, TheEnvironmentsProxyCarriesTheRequests) {
    test::GatewayBed bed({"dav.example.org"});
    test::ConnectProxy proxy;
    bed.fake.script("PROPFIND /cal/", {test::text_reply(207, "<d:multistatus/>")});
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    ::setenv("https_proxy", proxy_url.c_str(), 1);
    const std::string origin = "https://dav.example.org:" + std::to_string(bed.fake.port());
    const DavClient client = client_of(bed, origin);
    auto listed = bed.run(caldav_request(client, "PROPFIND", "/cal/", "1", "<propfind/>"));
    ::unsetenv("https_proxy");
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    EXPECT_EQ(proxy.targets(), std::vector<std::string>{"dav.example.org:" + std::to_string(bed.fake.port())});
}

}  // namespace
}  // namespace vrk::calendar::caldav
