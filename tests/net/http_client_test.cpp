// The HTTP client on the runtime against the scripted HTTPS fake: bodies
// handed over whole and in order whatever their size, a silent server cut off
// at the idle limit also before its head, transfers abandoned halfway, which
// failures count as a connection that could not be made, and methods beyond
// GET and POST with their bodies, a method that is no token never sent.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "core/net/http_client.hpp"
#include "tests/gateway/gateway_bed.hpp"

namespace vrk::net {
namespace {

using namespace std::chrono_literals;

// Sends the request and reads the whole body on the bed's runtime. An error from send or from
// read_all comes back unchanged as the result; status and headers are dropped, so tests that need
// them call send themselves. The coroutine uses captures that live only until the return statement
// ends, so the bed has to run it to its end before returning.
Result<std::string> fetch(test::GatewayBed& bed, HttpClient& client, HttpRequest request) {
    return bed.run([&]() -> boost::asio::awaitable<Result<std::string>> {
        auto response = co_await client.send(std::move(request));
        if (!response) co_return std::move(response).error();
        co_return co_await response->read_all();
    }());
}
Result<std::string> fetch(test::GatewayBed& bed, HttpClient& client, const std::string& path) {
    return fetch(bed, client, HttpRequest{"GET", bed.fake.origin() + path, {}, {}});
}

TEST(HttpClientTest, BodiesArriveWholeAndInOrder) {
    test::GatewayBed bed;
    std::vector<std::string> pieces;
    std::string expected;
    // 96 pieces of 64 KiB make 6 MiB. Each piece is filled with one letter, 'a' for piece 0, 'z'
    // for 25 and 'a' again for 26, so swapped neighbours or a lost piece change the text.
    for (int i = 0; i < 96; ++i) {
        pieces.push_back(std::string(64 * 1024, static_cast<char>('a' + i % 26)));
        expected += pieces.back();
    }
    bed.fake.script("GET /big", {test::FakeReply{200, {{"X-Tag", "one"}, {"x-tag", "two"}}, pieces}});
    bed.fake.script("GET /small", {test::text_reply(201, "ok")});
    HttpClient client(HttpOptions{});
    auto big = fetch(bed, client, "/big");
    ASSERT_TRUE(big.ok()) << big.error().text();
    // Compared as a bool because EXPECT_EQ would print both six MiB strings on a mismatch.
    EXPECT_TRUE(*big == expected) << "six MiB, more than the reader's queue holds";

    // Asks for the big body again but returns after the head, leaving the body unread. The path
    // has one scripted reply, so this relies on the fake giving it a second time.
    auto head = bed.run([&]() -> boost::asio::awaitable<Result<HttpResponse>> {
        HttpRequest request{"GET", bed.fake.origin() + "/big", {}, {}};
        co_return co_await client.send(std::move(request));
    }());
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->status(), 200);
    // Header lookup ignores case, and of two fields with the same name the later one is returned.
    EXPECT_EQ(head->header("X-TAG"), "two");
    EXPECT_FALSE(head->header("absent").has_value());
    { auto abandoned = std::move(*head); }  // dropped with its body unread
    // The same client must still serve a new request after a response was dropped with most of its
    // body outstanding.
    auto after = fetch(bed, client, "/small");
    ASSERT_TRUE(after.ok()) << after.error().text();
    EXPECT_EQ(*after, "ok");
}

TEST(HttpClientTest, ASilentServerIsCutOffAtTheIdleLimitBeforeItsHead) {
    test::GatewayBed bed;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The handler blocks until the test lets it go, so not even a status line goes out before
    // then.
    bed.fake.script_with("GET /silent", [&](const test::FakeRequest&) {
        released.wait();
        return test::text_reply(200, "late");
    });
    HttpOptions options;
    options.idle_limit = 180s;
    options.clock = bed.clock;
    HttpClient client(options);
    auto running = bed.start([&]() -> boost::asio::awaitable<Result<std::string>> {
        HttpRequest request{"GET", bed.fake.origin() + "/silent", {}, {}};
        auto response = co_await client.send(std::move(request));
        if (!response) co_return std::move(response).error();
        co_return co_await response->read_all();
    }());
    // The clock moves only once the request is at the server, so the limit runs out while the head
    // is awaited and not while connecting.
    bed.fake.wait_for_requests(1);
    bed.clock->advance(180s);
    auto answer = running.get();
    // Let go only after the answer is in, so the late reply cannot decide the result, and before
    // the assertions, which may leave the test early.
    release.set_value();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), CoreError::Kind::Network);
    EXPECT_TRUE(answer.error().network_failure()->timed_out);
    // The connection had been made, so running out of time afterwards is a network failure but no
    // connect failure.
    EXPECT_FALSE(is_connect_failure(answer.error()));
}

TEST(HttpClientTest, OnlyAConnectionNeverMadeIsAConnectFailure) {
    test::GatewayBed bed;
    const std::uint16_t closed_port = bed.closed_port();
    HttpClient client(HttpOptions{});
    const struct {
        std::string url;
        bool connect_failure;
    } cases[] = {
        {"https://127.0.0.1:" + std::to_string(closed_port) + "/", true},
        {"https://localhost:" + std::to_string(bed.fake.port()) + "/", false},  // certificate names 127.0.0.1 and localhost: fine
        {"https://127.0.0.2:" + std::to_string(bed.fake.port()) + "/", true},  // nothing listens there
    };
    bed.fake.script("GET /", {test::text_reply(200, "ok")});
    for (const auto& c : cases) {
        auto answer = bed.run([&]() -> boost::asio::awaitable<Result<HttpResponse>> {
            HttpRequest request{"GET", c.url, {}, {}};
            co_return co_await client.send(std::move(request));
        }());
        // A case marked true has to fail, since an answer trips the expectation. A case marked
        // false may be answered or fail in another way.
        if (answer.ok()) {
            EXPECT_FALSE(c.connect_failure) << c.url;
            continue;
        }
        EXPECT_EQ(is_connect_failure(answer.error()), c.connect_failure) << c.url << ": " << answer.error().text();
    }
    // A line break in a value would start a new header line on the wire. The send must fail as a
    // network error, yet not as a connection that could not be made.
    HttpRequest with_break{"GET", bed.fake.origin() + "/", {{"X-Key", "a\nb"}}, {}};
    auto refused = bed.run(client.send(std::move(with_break)));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), CoreError::Kind::Network);
    EXPECT_FALSE(is_connect_failure(refused.error()));
}

TEST(HttpClientTest, AnyMethodTokenIsSentWithItsBody) {
    test::GatewayBed bed;
    bed.fake.script("PROPFIND /dav/", {test::text_reply(207, "listed")});
    bed.fake.script("DELETE /dav/", {test::text_reply(204, "")});
    HttpClient client(HttpOptions{});
    const struct {
        std::string method, body;
        std::optional<std::string> answer;  // none: refused before sending
    } cases[] = {
        {"PROPFIND", "<propfind/>", "listed"},
        {"DELETE", "", ""},
        {"PROPFIND /x HTTP/1.1\r\nX-Evil: 1\r\n", "", std::nullopt},
    };
    // A method has to be a single token: the spaces and line breaks of the third case would spill
    // into the request line and the headers.
    for (const auto& c : cases) {
        auto answer = fetch(bed, client, HttpRequest{c.method, bed.fake.origin() + "/dav/", {}, c.body});
        ASSERT_EQ(answer.ok(), c.answer.has_value()) << c.method;
        if (answer.ok()) EXPECT_EQ(*answer, *c.answer) << c.method;
    }
    const auto seen = bed.fake.requests();
    // Three cases but two recorded requests: the refused method never reached the server.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, "<propfind/>");
    // Method, body and Content-Length in one string: "DELETE " means that both the body and the
    // header are empty. A length of 0 sent along would give "DELETE 0".
    EXPECT_EQ(seen[1].method + " " + seen[1].body + seen[1].header("Content-Length"), "DELETE ");
}

}  // namespace
}  // namespace vrk::net
