// Fetching the organisation's directory again for the connected mailboxes:
// which route each request takes, what is stored and announced, how the
// failures of some mailboxes weigh against what others stored, and how often
// an unforced refresh may ask.
#include "app/chats/people_directory.hpp"
#include "app/secrets/org_session.hpp"
#include "tests/chats/people/chats_bed.hpp"
#include "tests/support/llm_replies.hpp"

namespace vrk::test {
namespace {

// Connected mailboxes are pointed at the fake service or at a closed port, an answer is planted,
// and the refresh is judged by its result, the requests received and the events announced. This
// answer is the usual one: it stores 3 entries, two people and one service, and its "error" member
// must not turn that into a failure. Most tests go through the command, whose text result is a
// count or begins with "error: ". The test of the waiting time calls the refresh function
// directly, since it has to choose both the force flag and the moment.
const nlohmann::json kDirectory = {
    {"source", "ldap"},
    {"people", {{{"email", "anna@corp.ru"}, {"name", "Анна"}}, {{"email", "boris@corp.ru"}, {"name", "Борис"}}}},
    {"services", {{{"email", "help@corp.ru"}, {"name", "Поддержка"}}}},
    {"error", "отдел кадров не ответил"}};

class DirectoryRefresh : public ChatsBed {
protected:
    std::string refresh() { return answer_text(app.call_and_wait("directory_refresh")); }
    // Nothing listens on the port, so the request fails to connect instead of getting an answer
    // with an error status.
    std::string unreachable() { return "https://127.0.0.1:" + std::to_string(GatewayBed::closed_port()); }
    // Counts what the fake received; attempts on the closed port never show up here.
    std::size_t asked() { return bed.fake.requests_to("POST /v1/directory").size(); }
};

TEST_F(DirectoryRefresh, NothingConnectedAsksNothing) {
    // The mailbox exists in the store but has no entry in the connection table, and the table is
    // what decides who is asked.
    mailbox("a");
    EXPECT_EQ(refresh(), "0");
    EXPECT_EQ(asked(), 0u);
}

TEST_F(DirectoryRefresh, WhatOneMailboxStoresOutweighsAnothersFailure) {
    mailbox("a");
    mailbox("b");
    connect("a", "chat-access-1");
    connect("b", "token-b", unreachable());
    // Despite its name, fail() here plants an ordinary answer with status 200.
    bed.service.fail("directory", json_reply(200, kDirectory));

    // Mailbox a stores its 3 entries while b cannot reach its service. The count is returned and
    // b's error is not reported.
    EXPECT_EQ(refresh(), "3");
    EXPECT_EQ(bed.fake.requests_to("POST /v1/directory").at(0).body, "{}");
    EXPECT_EQ(app.shell().count("contacts-updated"), 1u);
    EXPECT_EQ(answer_text(app.call_and_wait("directory_people")),
              R"([{"email":"anna@corp.ru","name":"Анна","title":"","dept":""},)"
              R"({"email":"boris@corp.ru","name":"Борис","title":"","dept":""}])");

    // With a gone nothing is stored any more, so the failure of b becomes the result. The entries
    // stored before do not count in its favour.
    chats->take_connection("a");
    const std::string failed = refresh();
    EXPECT_TRUE(failed.starts_with("error: чаты: сервер «Ворны» недоступен (")) << failed;
}

TEST_F(DirectoryRefresh, AnOrganisationSessionTakesItsOwnRoute) {
    mailbox("a");
    // The chat token differs from the organisation's on purpose: the Authorization header checked
    // below then shows which session made the request.
    connect("a", "not-the-org-token");
    secrets::OrgSession session;
    session.account_id = "a";
    session.service = bed.fake.origin();
    session.token = "org-token-1";
    state->put_organisation("a", session);
    bed.service.fail("directory", json_reply(200, kDirectory));
    EXPECT_EQ(refresh(), "3");
    EXPECT_EQ(bed.fake.requests_to("POST /v1/directory").at(0).header("Authorization"), "Bearer org-token-1");
}

TEST_F(DirectoryRefresh, AnswersThatStoreNothing) {
    mailbox("a");
    connect("a", "chat-access-1");
    // The result is compared as a prefix. An empty object or an empty people list is a valid
    // answer that stores 0, even with an "error" member. A wrong type, a person without an
    // address, and an array in place of the object are malformed and give the directory error.
    const struct {
        nlohmann::json answer;
        const char* result;
    } cases[] = {
        {nlohmann::json::object(), "0"},
        {{{"source", "ldap"}, {"people", nlohmann::json::array()}, {"error", "пусто"}}, "0"},
        {{{"updated", "вчера"}}, "error: чаты: справочник: "},
        {{{"people", {{{"name", "Без адреса"}}}}}, "error: чаты: справочник: "},
        {{"ldap", 1, nlohmann::json::array(), nlohmann::json::array(), nullptr, 6}, "error: чаты: справочник: "},
    };
    for (const auto& c : cases) {
        bed.service.fail("directory", json_reply(200, c.answer));
        // The calls follow one another at once and must still each read the new answer, so the
        // command is not subject to the half-hour wait.
        EXPECT_TRUE(refresh().starts_with(c.result)) << c.answer.dump();
    }
    // Counted over all the cases together: neither a zero nor an error may announce a change of
    // contacts.
    EXPECT_EQ(app.shell().count("contacts-updated"), 0u);
}

TEST_F(DirectoryRefresh, AnUnforcedRefreshAsksAtMostEveryHalfHour) {
    mailbox("throttled");
    connect("throttled", "chat-access-1");
    bed.service.fail("directory", json_reply(200, {{"source", ""}, {"people", {{{"email", "anna@corp.ru"}}}}}));
    // One fixed start plus offsets stands for the passing time, so nothing waits and the real
    // clock cannot shift the limits.
    const auto start = std::chrono::steady_clock::now();
    auto run = [&](bool force, std::chrono::minutes later) {
        auto count =
            app.runtime().block_on(chats::refresh_people_directory(app.app(), "throttled", force, start + later));
        EXPECT_TRUE(count.ok()) << count.error().text();
        return asked();
    };
    EXPECT_EQ(run(false, std::chrono::minutes(0)), 1u);
    EXPECT_EQ(run(false, std::chrono::minutes(10)), 1u);
    EXPECT_EQ(run(true, std::chrono::minutes(20)), 2u);
    // Minute 49 is past half an hour from the first request but 29 minutes after the forced one at
    // 20, so nothing is asked. Minute 51 is 31 minutes after it and asks again.
    EXPECT_EQ(run(false, std::chrono::minutes(49)), 2u) << "the forced one started the wait anew";
    EXPECT_EQ(run(false, std::chrono::minutes(51)), 3u);
}

}  // namespace
}  // namespace vrk::test
