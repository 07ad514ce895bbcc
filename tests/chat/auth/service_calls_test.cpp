// The chat side's requests to the organisation's service API against the
// fake service: what each request sends, the record each answer becomes, and
// the checks that keep a request from going out at all.
#include <gtest/gtest.h>

#include "chat/auth/service_calls.hpp"
#include "tests/chat/auth/service_bed.hpp"
#include "tests/support/llm_replies.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;

// Sends each service call to the fake organisation and checks both ends: the record the caller
// receives and the JSON body the fake recorded. This helper picks the recorded body by path and by
// position among requests to that path, so a test that calls twice must ask for index 1 to see the
// second. A missing request makes at() throw and fails the test. Calls that must be stopped early
// are checked by the fake's request count staying the same.
json sent_body(const ServiceBed& bed, const std::string& path, std::size_t index = 0) {
    return json::parse(bed.fake.requests_to("POST /v1/" + path).at(index).body);
}

TEST(ServiceCalls, SignInByMailedCode) {
    ServiceBed bed;
    auto info = bed.run(chat::fetch_service_info(bed.endpoint(), "ivan@corp.ru"));
    ASSERT_TRUE(info.ok()) << info.error().text();
    EXPECT_EQ(info->homeserver, "https://matrix.corp.ru");
    EXPECT_EQ(info->internal_domains, std::vector<std::string>{"corp.ru"});
    EXPECT_EQ(info->access, "space");
    EXPECT_TRUE(info->own_models);
    EXPECT_EQ(sent_body(bed, "info"), (json{{"email", "ivan@corp.ru"}}));

    // The service check concerns no mailbox and still sends the key.
    ASSERT_TRUE(bed.run(chat::fetch_service_info(bed.endpoint(), "")).ok());
    EXPECT_EQ(sent_body(bed, "info", 1), (json{{"email", ""}}));

    auto started = bed.run(chat::start_code_login(bed.endpoint(), "ivan@corp.ru"));
    ASSERT_TRUE(started.ok()) << started.error().text();
    EXPECT_EQ(started->from, "noreply@corp.ru");
    EXPECT_FALSE(started->dev_code);  // null is absent

    // A wrong code does not use up the request: the same request_id is accepted below with the
    // right code.
    auto wrong = bed.run(chat::finish_code_login(bed.endpoint(), started->request_id, "000000"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().text(), "чаты: код не подходит");

    auto finished = bed.run(chat::finish_code_login(bed.endpoint(), started->request_id, "123456"));
    ASSERT_TRUE(finished.ok()) << finished.error().text();
    EXPECT_EQ(finished->user_id, "@ivan=corp.ru:corp.ru");
    EXPECT_EQ(finished->jwt, "jwt-for-ivan@corp.ru");
    EXPECT_EQ(finished->org_token, "org-token-1");
    // Index 1, because the failed attempt above was the first request to this path.
    EXPECT_EQ(sent_body(bed, "finish", 1), (json{{"code", "123456"}, {"request_id", started->request_id}}));
    // Sign-in happens before any session exists, so none of these requests may carry a token; an
    // absent header reads as an empty text.
    for (const auto& request : bed.fake.requests()) EXPECT_EQ(request.header("Authorization"), "") << request.target;
}

TEST(ServiceCalls, ProofOfTheMailboxSendsAllThreeKeys) {
    ServiceBed bed;
    // With a password alone the token key is still sent, as an empty text, and is neither left out
    // nor null.
    auto by_password = bed.run(chat::prove_mailbox(bed.endpoint(), "ivan@corp.ru", "пароль-ящика", std::nullopt));
    ASSERT_TRUE(by_password.ok()) << by_password.error().text();
    EXPECT_EQ(by_password->user_id, "@ivan=corp.ru:corp.ru");
    EXPECT_EQ(sent_body(bed, "box-proof"),
              (json{{"email", "ivan@corp.ru"}, {"password", "пароль-ящика"}, {"oauth_token", ""}}));

    // Having neither proof is not caught on this side: the request goes out with both keys empty
    // and the refusal comes from the service.
    auto neither = bed.run(chat::prove_mailbox(bed.endpoint(), "ivan@corp.ru", std::nullopt, std::nullopt));
    ASSERT_FALSE(neither.ok());
    EXPECT_EQ(neither.error().text(), "чаты: почтовый сервер не принял вход в ящик");
    EXPECT_EQ(sent_body(bed, "box-proof", 1), (json{{"email", "ivan@corp.ru"}, {"password", ""}, {"oauth_token", ""}}));
}

TEST(ServiceCalls, EnsureTrimsTheAddressAndChecksTheAnsweredId) {
    ServiceBed bed;
    // Only the surrounding spaces and the line break go. The address keeps its case, both in the
    // body sent and in the id that comes back.
    auto id = bed.run(chat::service_ensure_user(bed.endpoint(), "chat-access-1", "  Petr.Ivanov@Corp.RU \n"));
    ASSERT_TRUE(id.ok()) << id.error().text();
    EXPECT_EQ(*id, "@Petr.Ivanov=Corp.RU:corp.ru");
    EXPECT_EQ(sent_body(bed, "ensure"), (json{{"email", "Petr.Ivanov@Corp.RU"}}));
    EXPECT_EQ(bed.fake.requests_to("POST /v1/ensure").at(0).header("Authorization"), "Bearer chat-access-1");

    auto stale = bed.run(chat::service_ensure_user(bed.endpoint(), "old-token", "petr@corp.ru"));
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error().text(), "чаты: нет доступа");

    // Despite the name, fail() here plants a successful answer: status 200 whose user_id lacks the
    // leading "@". The id is checked before the caller gets it, so it comes back as an error.
    bed.service.fail("ensure", json_reply(200, {{"user_id", "petr"}, {"internal", true}}));
    auto malformed = bed.run(chat::service_ensure_user(bed.endpoint(), "chat-access-1", "petr@corp.ru"));
    ASSERT_FALSE(malformed.ok());
    EXPECT_EQ(malformed.error().text(), "чаты: missing leading `@` symbol");

    // The count is taken after the requests that did go out; the two refusals below must leave it
    // unchanged.
    const auto sent = bed.fake.requests().size();
    // Without a token the call ends before any connection, with a text that differs from the
    // service's own "нет доступа" for a stale token.
    auto no_session = bed.run(chat::service_ensure_user(bed.endpoint(), std::nullopt, "petr@corp.ru"));
    ASSERT_FALSE(no_session.ok());
    EXPECT_EQ(no_session.error().text(), "чаты: нет сессии чатов");
    EXPECT_EQ(bed.fake.requests().size(), sent);

    // A token that would add a header line is never sent, nor shown.
    auto forged = bed.run(chat::service_ensure_user(bed.endpoint(), "t\r\nX-Admin: 1", "petr@corp.ru"));
    ASSERT_FALSE(forged.ok());
    // The failure reads like an unreachable server and names only the address; the next check
    // makes sure no part of the token leaks into the message.
    EXPECT_TRUE(forged.error().text().starts_with("чаты: сервер «Ворны» недоступен (" + bed.fake.origin() + "): "));
    EXPECT_EQ(forged.error().text().find("X-Admin"), std::string::npos) << forged.error().text();
    EXPECT_EQ(bed.fake.requests().size(), sent);
}

TEST(ServiceCalls, OnlyTheChatSessionsPathsGoOutWithItsToken) {
    ServiceBed bed;
    // The fake echoes the path and body it received, which shows that both arrive unchanged.
    for (const char* path : {"presence/ping", "identity/lookup", "directory", "meetings/onetime"}) {
        auto answer = bed.run(chat::chat_service_post(bed.endpoint(), "chat-access-1", path, {{"x", 1}}));
        ASSERT_TRUE(answer.ok()) << path << ": " << answer.error().text();
        EXPECT_EQ((*answer)["path"], path);
        EXPECT_EQ((*answer)["body"], (json{{"x", 1}}));
    }
    const auto sent = bed.fake.requests().size();
    // The path is matched exactly, with no trimming or change of case. A trailing slash, a capital
    // letter or a leading space is enough to refuse it, and "../info" cannot climb to another
    // call.
    for (const char* path : {"presence/ping/", "Directory", " directory", "chat-jwt", "", "../info"}) {
        auto refused = bed.run(chat::chat_service_post(bed.endpoint(), "chat-access-1", path, json::object()));
        ASSERT_FALSE(refused.ok()) << path;
        EXPECT_EQ(refused.error().text(), "чаты: неизвестный запрос к службе") << path;
    }
    // The path is allowed this time, so the missing session alone is the reason for the refusal.
    auto no_session = bed.run(chat::chat_service_post(bed.endpoint(), std::nullopt, "directory", json::object()));
    ASSERT_FALSE(no_session.ok());
    EXPECT_EQ(no_session.error().text(), "чаты: нет сессии чатов");
    // One count covers all the refused paths and the call without a session: none of them reached
    // the service.
    EXPECT_EQ(bed.fake.requests().size(), sent);
}

}  // namespace
}  // namespace vrk::test
