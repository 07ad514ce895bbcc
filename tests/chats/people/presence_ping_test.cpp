// The presence ping at quit: every connected mailbox pings with its own
// session, all at once, and a server that never answers holds the quit no
// longer than the limit (moved on a test clock, never waited out).
#include <future>

#include "app/chats/presence_ping.hpp"
#include "tests/chats/people/chats_bed.hpp"
#include "tests/support/started_task.hpp"

namespace vrk::test {
namespace {

class PresencePing : public ChatsBed {
protected:
    std::future<bool> quit(std::vector<chat::ChatClient> clients) {
        return start_task(bed.runtime, [](std::vector<chat::ChatClient> clients, std::shared_ptr<FakeClock> clock)
                                           -> boost::asio::awaitable<bool> {
            co_await chats::send_presence_off(std::move(clients), clock);
            co_return true;
        }(std::move(clients), bed.clock));
    }
};

TEST_F(PresencePing, NothingConnectedEndsAtOnce) {
    auto done = bed.runtime.block_on(
        [](std::shared_ptr<chats::ChatState> cs) -> boost::asio::awaitable<bool> {
            co_await chats::send_presence_off(*cs);
            co_return true;
        }(chats));
    EXPECT_TRUE(done);
    EXPECT_TRUE(bed.fake.requests().empty());
}

TEST_F(PresencePing, EachMailboxPingsAndASilentServerIsGivenUpAtTheLimit) {
    SilentPort silent;
    auto done = quit({connect("a", "chat-access-1"), connect("b", "token-b"), connect("c", "token-c", silent.origin())});
    bed.fake.wait_for_requests(2);
    std::vector<std::string> tokens;
    for (const auto& ping : bed.fake.requests_to("POST /v1/presence/ping")) {
        EXPECT_EQ(json::Value::parse(ping.body), json::Value::parse(R"({"active":false,"off":true,"every":20})"));
        tokens.push_back(ping.header("Authorization"));
    }
    std::sort(tokens.begin(), tokens.end());
    EXPECT_EQ(tokens, (std::vector<std::string>{"Bearer chat-access-1", "Bearer token-b"}))
        << "the same server, a ping for each session";
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "c's ping is still out";

    bed.clock->advance(chats::kPresenceOffLimit);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(done.get());
}

}  // namespace
}  // namespace vrk::test
