// The identity commands against the fake organisation service: when a link
// is asked and with which tokens, how its answer and an unlink change the
// record the page sees, and the lookup of addresses.
#include "tests/chats/people/chats_bed.hpp"
#include "tests/support/llm_replies.hpp"

namespace vrk::test {
namespace {

// Clients are entered into the connection table, answers are planted with bed.service.fail(), and
// the identity commands are called as the page would call them. call() gives the answer or the
// error as text, bodies() gives the requests sent to one path in order, and identity_events()
// counts the announcements. The record lives on between calls, so the steps within a test build on
// each other and their order matters. This constant is the record before any link.
constexpr const char* kEmpty = R"({"linked":[],"split":false,"others":[]})";

class IdentityCommands : public ChatsBed {
protected:
    std::string call(const std::string& name, json::Value args = json::Value::object()) {
        return answer_text(app.call_and_wait(name, std::move(args)));
    }
    // Bodies are parsed, so comparing them does not depend on the order of keys or on spacing.
    std::vector<json::Value> bodies(const std::string& path) {
        std::vector<json::Value> sent;
        for (const auto& request : bed.fake.requests_to("POST /v1/" + path)) sent.push_back(json::Value::parse(request.body));
        return sent;
    }
    std::size_t identity_events() { return app.shell().count("chat-identity"); }
};

TEST_F(IdentityCommands, NothingConnectedAsksNothing) {
    EXPECT_EQ(call("chat_people", {{"emails", {"x@corp.ru"}}}), "{}");
    EXPECT_EQ(call("chat_identity"), kEmpty);
    EXPECT_EQ(call("chat_identity_set", {{"linked", true}}), kEmpty);
    // Unlinking with nothing connected is an error, while linking in the same state just answers
    // the empty record.
    EXPECT_EQ(call("chat_identity_set", {{"linked", false}}), "error: чаты: чаты не подключены");
    connect("a", "chat-access-1");
    EXPECT_EQ(call("chat_identity_set", {{"linked", true}, {"explicit", true}}), kEmpty) << "one mailbox links nothing";
    EXPECT_TRUE(bed.fake.requests().empty());
    EXPECT_EQ(identity_events(), 0u);
}

TEST_F(IdentityCommands, LinkOnceThenOnlyWhenAskedAndSplit) {
    connect("a", "chat-access-1");  // the first in the table speaks with its own session
    connect("b", "token-b");
    // The group that speaks is a and b; the token of c must therefore appear in no link request.
    connect("c", "token-c", "https://127.0.0.1:1");  // another service, a group of one
    bed.service.fail("identity/link", json_reply(200, {{"linked", true}, {"emails", {"a@corp.ru", "b@corp.ru"}}}));

    const std::string linked = R"({"linked":["a@corp.ru","b@corp.ru"],"split":false,"others":[]})";
    // Reading the identity is what sends the first link request, and the answer is kept as the
    // record for this group.
    EXPECT_EQ(call("chat_identity"), linked);
    EXPECT_EQ(call("chat_identity"), linked) << "the same group is not asked again";
    // Setting the link asks again even though the group is unchanged, and a null "explicit" is
    // read as false.
    EXPECT_EQ(call("chat_identity_set", {{"linked", true}, {"explicit", nullptr}}), linked);
    // Three calls gave two requests: the first read without force and the set with it. The body
    // carries the token of b alone, because a is the one asking and its token travels in the
    // Authorization header.
    EXPECT_EQ(bodies("identity/link"),
              (std::vector<json::Value>{{{"tokens", {"token-b"}}, {"force", false}, {"explicit", false}},
                                        {{"tokens", {"token-b"}}, {"force", true}, {"explicit", false}}}));
    EXPECT_EQ(bed.fake.requests_to("POST /v1/identity/link").front().header("Authorization"), "Bearer chat-access-1");
    // One event for each answered link request; the repeated read in between announced nothing.
    EXPECT_EQ(identity_events(), 2u);

    const std::string split = R"({"linked":[],"split":true,"others":["a@corp.ru","b@corp.ru"]})";
    // Unlinking empties "linked", moves its addresses to "others" and sets "split". The second
    // call changes nothing in the record, yet it sends its request and announces again, which
    // brings the events to 4.
    EXPECT_EQ(call("chat_identity_set", {{"linked", false}}), split);
    EXPECT_EQ(call("chat_identity_set", {{"linked", false}}), split);
    EXPECT_EQ(bodies("identity/unlink"), (std::vector<json::Value>{json::Value::object(), json::Value::object()}));
    // A plain read must not link the mailboxes again after the user has split them, so the number
    // of link requests stays at 2.
    EXPECT_EQ(call("chat_identity"), split) << "the split record stands for the same group";
    EXPECT_EQ(bodies("identity/link").size(), 2u);
    EXPECT_EQ(identity_events(), 4u);
    // The event carries the record itself, the same text the command answered.
    EXPECT_EQ(app.shell().events().back().second, split);
}

TEST_F(IdentityCommands, AFailedRequestLeavesTheRecord) {
    connect("a", "chat-access-1");
    connect("b", "token-b");
    bed.service.fail("identity/link", json_reply(503, {{"message", "служба занята"}}));
    // The service's own message is shown, and since no record was kept or announced, the event
    // count below remains 0.
    EXPECT_EQ(call("chat_identity"), "error: чаты: служба занята");
    bed.service.fail("identity/unlink", json_reply(503, {{"message", "служба занята"}}));
    EXPECT_EQ(call("chat_identity_set", {{"linked", false}}), "error: чаты: служба занята");
    EXPECT_EQ(identity_events(), 0u);

    // Replaces the connection of a by one whose token is empty. The error must arise before
    // anything is sent: the single link request counted below is the earlier one that got the 503.
    chats->take_connection("a");
    connect("a", "");  // a session without a token speaks no more
    EXPECT_EQ(call("chat_identity_set", {{"linked", true}}), "error: чаты: нет сессии чатов");
    EXPECT_EQ(bed.fake.requests_to("POST /v1/identity/link").size(), 1u);
}

TEST_F(IdentityCommands, PeopleAreLookedUpThroughAConnectedMailbox) {
    connect("a", "chat-access-1");
    bed.service.fail("identity/lookup", json_reply(200, {{"people", {{"b@corp.ru", {"@b=corp.ru:corp.ru"}}}}}));
    EXPECT_EQ(call("chat_people", {{"emails", json::Value::array()}}), R"({"b@corp.ru":["@b=corp.ru:corp.ru"]})");
    // An empty address list is still sent to the service, and whatever it answers is passed on.
    EXPECT_EQ(bodies("identity/lookup"), (std::vector<json::Value>{{{"emails", json::Value::array()}}}));
    // The entry of b is well formed but c holds a number where a list belongs, so b is lost as
    // well.
    bed.service.fail("identity/lookup", json_reply(200, {{"people", {{"b@corp.ru", {"@b"}}, {"c@corp.ru", 5}}}}));
    EXPECT_EQ(call("chat_people", {{"emails", {"b@corp.ru", "c@corp.ru"}}}), "{}") << "one bad member discards all";
    // A string in place of the list is refused as a wrong argument; rfind with position 0 tests
    // for the prefix.
    EXPECT_EQ(call("chat_people", {{"emails", "b@corp.ru"}}).rfind("error: ", 0), 0u);
}

}  // namespace
}  // namespace vrk::test
