// The rules of the identity record: which mailboxes speak for a link, how a
// link answer and an unlink change the record, and the lookup answer read as
// a whole or not at all.
#include <gtest/gtest.h>

#include "app/chats/chat_identity.hpp"
#include "core/json/writer.hpp"

namespace vrk::test {
namespace {

using chats::ChatIdentity;
using chats::LinkAnswer;

// These tests call the identity functions directly on plain values, with no service, store or
// commands. The result is a list of positions in the input. A tie goes to the group that first
// appears later: for a, b, b, a the groups are {0, 3} and {1, 2}, and {1, 2} wins although
// position 3 belongs to the other.
TEST(IdentityRules, TheLargestServiceGroupAndOfEqualOnesTheLast) {
    const struct {
        std::vector<std::string> services;
        std::vector<std::size_t> group;
    } cases[] = {
        {{}, {}},
        {{"https://a"}, {0}},
        {{"https://a", "https://b"}, {1}},
        {{"https://a", "https://b", "https://a"}, {0, 2}},
        {{"https://a", "https://b", "https://b", "https://a"}, {1, 2}},
        {{"https://a", "https://A"}, {1}},  // exact text: two services
    };
    for (const auto& c : cases) EXPECT_EQ(chats::largest_service_group(c.services), c.group) << c.services.size();
}

TEST(IdentityRules, LinkAnswersAndSplits) {
    const std::vector<std::string> group = {"a@corp.ru", "b@corp.ru"};
    const struct {
        const char* answer;
        const char* record;
    } cases[] = {
        {R"({"linked": true, "emails": ["a@corp.ru", "b@corp.ru"]})", R"({"linked":["a@corp.ru","b@corp.ru"],"split":false,"others":[]})"},
        {R"({"linked": false, "split": true, "emails": ["b@corp.ru", "a@corp.ru"]})", R"({"linked":[],"split":true,"others":["a@corp.ru","b@corp.ru"]})"},
        {R"({"linked": true})", R"({"linked":[],"split":false,"others":["a@corp.ru","b@corp.ru"]})"},
        {R"({"linked": true, "emails": ["b@corp.ru", 7, "x@other.ru"]})", R"({"linked":["b@corp.ru","x@other.ru"],"split":false,"others":["a@corp.ru"]})"},
        {R"({"linked": "yes", "split": 1, "emails": "a@corp.ru"})", R"({"linked":[],"split":false,"others":["a@corp.ru","b@corp.ru"]})"},
        {R"([true])", R"({"linked":[],"split":false,"others":["a@corp.ru","b@corp.ru"]})"},
    };
    for (const auto& c : cases) {
        const ChatIdentity identity = chats::linked_identity(group, chats::read_link_answer(json::Value::parse(c.answer)));
        EXPECT_EQ(json::to_json_text(identity), c.record) << c.answer;
        // The key is the group's addresses joined by commas, whatever the answer said, so a
        // refused link is also remembered for its group.
        EXPECT_EQ(identity.link_key, "a@corp.ru,b@corp.ru");
    }

    // The address c stands in both lists on purpose. Splitting merges c, a and b, c into a, b, c,
    // sorted and without the repeat, and leaves the key alone so that the split stays tied to the
    // same group.
    ChatIdentity identity{{"c@corp.ru", "a@corp.ru"}, false, {"b@corp.ru", "c@corp.ru"}, "a@corp.ru,b@corp.ru,c@corp.ru"};
    chats::split_identity(identity);
    EXPECT_EQ(identity, (ChatIdentity{{}, true, {"a@corp.ru", "b@corp.ru", "c@corp.ru"}, "a@corp.ru,b@corp.ru,c@corp.ru"}));
}

TEST(IdentityRules, ALookupAnswerIsReadWholeOrNotAtAll) {
    using People = std::map<std::string, std::vector<std::string>>;
    // An address with an empty list is kept, as known but without users. One value that is no
    // list, or one list member that is no string, empties the whole result, as do a null, a
    // missing "people" and an array at the top.
    const struct {
        const char* answer;
        People people;
    } cases[] = {
        {R"({"people": {"a@corp.ru": ["@a=corp.ru:corp.ru"], "b@corp.ru": []}})",
         People{{"a@corp.ru", {"@a=corp.ru:corp.ru"}}, {"b@corp.ru", {}}}},
        {R"({"people": {"a@corp.ru": ["@a"], "b@corp.ru": 5}})", People{}},
        {R"({"people": {"a@corp.ru": ["@a", null]}})", People{}},
        {R"({"people": null})", People{}},
        {R"({"other": 1})", People{}},
        {R"(["people"])", People{}},
    };
    for (const auto& c : cases) EXPECT_EQ(chats::read_people_lookup(json::Value::parse(c.answer)), c.people) << c.answer;
}

}  // namespace
}  // namespace vrk::test
