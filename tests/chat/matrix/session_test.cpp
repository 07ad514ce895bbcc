// Sign-in with the organisation's token and sign-out, and how failures reach
// the caller: the server's errcode and text, a rate limit with its wait (not
// slept on), an answer that is not JSON, a server that cannot be reached and
// one that never answers within the limit.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "tests/chat/matrix/homeserver_bed.hpp"

namespace vrk::chat::matrix {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The refused login runs first on the same client, so the checks after it show that a failed
// attempt leaves no session behind.
TEST(MatrixSessionTest, SignsInWithTheTokenAndOutAgain) {
    HomeserverBed bed;
    auto refused = bed.run(bed.client.login_jwt("jwt-forged", "Ворна Кордант"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, MatrixError::Kind::Server);
    EXPECT_TRUE(refused.error().is("M_FORBIDDEN"));
    EXPECT_FALSE(bed.client.session().has_value());

    auto session = bed.run(bed.client.login_jwt("jwt-anna", "Ворна Кордант"));
    ASSERT_TRUE(session.ok()) << session.error().text();
    EXPECT_EQ(session->user_id, bed.anna);
    EXPECT_FALSE(session->device_id.empty());
    // Both attempts reached the server, so the forged one is entry 0 and the accepted one entry 1.
    // The size is asserted before login[1] is read, because an index past the end would be
    // undefined behaviour.
    const auto login = bed.server.requests_to("POST", "/login");
    ASSERT_EQ(login.size(), 2u);
    const auto body = Json::parse(login[1].body);
    EXPECT_EQ(body["type"], "org.matrix.login.jwt");
    EXPECT_EQ(body["initial_device_display_name"], "Ворна Кордант");

    auto who = bed.run(bed.client.whoami());
    ASSERT_TRUE(who.ok()) << who.error().text();
    EXPECT_EQ(*who, bed.anna);

    auto out = bed.run(bed.client.logout());
    ASSERT_TRUE(out.ok()) << out.error().text();
    // The token is read from the login's own result, which outlives the logout, so the server can
    // be asked about it after the client has dropped its session.
    EXPECT_FALSE(bed.server.token_valid(session->access_token));
    EXPECT_EQ(bed.client.user_id(), "");
    auto after = bed.run(bed.client.whoami());
    ASSERT_FALSE(after.ok());
    // Kind::Invalid is what tells a refusal made in the client from one the server sent, which
    // would be Kind::Server as in the forged login above.
    EXPECT_EQ(after.error().kind, MatrixError::Kind::Invalid) << "no request goes out without a session";
}

TEST(MatrixSessionTest, ATokenTheServerForgotIsUnknown) {
    HomeserverBed bed;
    // Nothing signs in here: the session is put in directly with a token the server did not issue.
    // The refusal therefore shows at the first request, as status 401 with its errcode.
    bed.client.restore_session(Session{bed.anna, "OLD", "tok_forgotten", std::nullopt});
    auto sync = bed.run(bed.client.sync({}));
    ASSERT_FALSE(sync.ok());
    EXPECT_TRUE(sync.error().is("M_UNKNOWN_TOKEN"));
    EXPECT_EQ(sync.error().status, 401);
}

TEST(MatrixSessionTest, ServerRefusalsKeepTheirCodeTextAndWait) {
    struct Case {
        const char* name;
        int status;
        Json body;
        std::string errcode;
        std::string text;
        std::optional<std::int64_t> retry_after_ms;
    };
    // The last two rows cover the fallbacks of text(). With an errcode but no "error" the code
    // itself becomes the text, so M_BAD_JSON appears twice. With neither, errcode stays empty and
    // the text is built from the status, here 502.
    const std::vector<Case> cases = {
        {"forbidden", 403, Json{{"errcode", "M_FORBIDDEN"}, {"error", "You are not allowed to invite"}}, "M_FORBIDDEN",
         "You are not allowed to invite", std::nullopt},
        {"rate limit", 429, Json{{"errcode", "M_LIMIT_EXCEEDED"}, {"error", "Too many requests"}, {"retry_after_ms", 1500}},
         "M_LIMIT_EXCEEDED", "Too many requests", 1500},
        {"code without text", 400, Json{{"errcode", "M_BAD_JSON"}}, "M_BAD_JSON", "M_BAD_JSON", std::nullopt},
        {"proxy page", 502, Json("<html>Bad gateway</html>"), "", "сервер чатов ответил 502", std::nullopt},
    };
    HomeserverBed bed;
    bed.sign_in();
    // One signed-in client serves all the cases, so none of these refusals may end its session:
    // the next whoami would then fail as Kind::Invalid instead of Kind::Server.
    for (const auto& c : cases) {
        bed.server.fail_next("/account/whoami", c.status, c.body);
        auto answer = bed.run(bed.client.whoami());
        ASSERT_FALSE(answer.ok()) << c.name;
        const MatrixError& error = answer.error();
        EXPECT_EQ(error.kind, MatrixError::Kind::Server) << c.name;
        EXPECT_EQ(error.status, c.status) << c.name;
        EXPECT_EQ(error.errcode, c.errcode) << c.name;
        EXPECT_EQ(error.text(), c.text) << c.name;
        EXPECT_EQ(error.retry_after_ms, c.retry_after_ms) << c.name;
        EXPECT_EQ(error.rate_limited(), c.errcode == "M_LIMIT_EXCEEDED") << c.name;
        EXPECT_EQ(error.to_core_error().kind(), CoreError::Kind::Chat) << c.name;
    }
    // The 429 case offered a wait of 1500 ms. The clock records pauses, so an empty list shows
    // that the client handed the number over without sleeping.
    EXPECT_TRUE(bed.clock->pauses().empty()) << "a rate limit is the caller's to wait out";
}

TEST(MatrixSessionTest, ASilentServerTimesOutAndAnAbsentOneFailsToConnect) {
    HomeserverBed bed;
    bed.sign_in();
    bed.server.stall("/sync");
    // The request has to be at the server before the clock moves. A deadline set after the move
    // would count from the later time, and the 45 s below would no longer reach it.
    auto running = bed.start(bed.client.sync(SyncRequest{std::string("s0"), 30s, {}, false}));
    while (bed.server.requests_to("GET", "/sync").empty()) std::this_thread::yield();
    bed.clock->advance(44s);
    // The two advances bracket the limit: still pending at 44 s, over at 45 s, so a 30 s poll gets
    // a margin above 14 s and no more than 15 s. The 100 ms are real time, in which an early
    // timeout would have a chance to show.
    EXPECT_EQ(running.wait_for(100ms), std::future_status::timeout) << "the long poll is allowed its own 30 s and a margin";
    bed.clock->advance(1s);
    auto timed_out = running.get();
    ASSERT_FALSE(timed_out.ok());
    EXPECT_TRUE(timed_out.error().timed_out());
    // The converted error is kept in a variable because network_failure() returns a pointer, which
    // is read again two lines down.
    const CoreError core = timed_out.error().to_core_error();
    ASSERT_NE(core.network_failure(), nullptr);
    EXPECT_TRUE(core.network_failure()->timed_out);

    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. It must be read before close(), since a closed
    // acceptor has no local endpoint, and after the close nobody listens there, so connecting is
    // refused at once instead of running into a timeout.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto closed = probe.local_endpoint().port();
    probe.close();
    ConnectionOptions options;
    options.homeserver = "http://127.0.0.1:" + std::to_string(closed);
    MatrixClient absent(options);
    auto refused = bed.run(absent.login_jwt("jwt-anna", "Ворна Кордант"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, MatrixError::Kind::Network);
    EXPECT_TRUE(refused.error().connect_failed);
}

}  // namespace
}  // namespace vrk::chat::matrix
