// The one request function of the service API: every way a server can fail
// becomes the sentence the user reads, the time limits hold (measured on the
// test's clock), and a redirect never carries the token to another server.
#include <gtest/gtest.h>

#include "chat/auth/service_calls.hpp"
#include "chat/auth/service_request.hpp"
#include "tests/chat/auth/service_bed.hpp"
#include "tests/support/llm_replies.hpp"

namespace vrk::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Provokes failures at each stage of a request, from connecting through the status and the body to
// decoding, and compares the sentence that comes out. Most tests plant a reply in the fake with
// fail() and call through the public functions; the decoder is also called directly where no
// server is needed. Timing tests start requests in the background, wait until their limits are
// being watched and only then move the clock. That order matters: a clock moved too early would
// pass before the limit is set.
TEST(ServiceRequest, FailedAnswersReadAsTheUserSeesThem) {
    // The server's own message is used only if it is a non-empty string. An empty one, the number
    // 5 or a page that is not JSON falls back to the status code with its standard phrase, and 599
    // has none.
    const struct {
        FakeReply reply;
        const char* text;
    } cases[] = {
        {json_reply(500, {{"message", "база недоступна"}}), "чаты: база недоступна"},
        {json_reply(403, {{"message", ""}}), "чаты: сервер «Ворны» ответил 403 Forbidden"},
        {text_reply(502, "<html>Bad Gateway</html>", "text/html"), "чаты: сервер «Ворны» ответил 502 Bad Gateway"},
        {text_reply(599, ""), "чаты: сервер «Ворны» ответил 599 <unknown status code>"},
        {json_reply(404, {{"message", 5}}), "чаты: сервер «Ворны» ответил 404 Not Found"},
    };
    for (const auto& c : cases) {
        // A new bed for each case, so a planted reply cannot carry over to the next one.
        ServiceBed bed;
        bed.service.fail("directory", c.reply);
        auto answer = bed.run(chat::chat_service_post(bed.endpoint(), "chat-access-1", "directory", json::object()));
        ASSERT_FALSE(answer.ok()) << c.text;
        EXPECT_EQ(answer.error().kind(), CoreError::Kind::Chat);
        EXPECT_EQ(answer.error().text(), c.text);
    }
}

TEST(ServiceRequest, EverySuccessMustBeTheExpectedJson) {
    const std::string kPrefix = "чаты: сервер «Ворны»: непонятный ответ: ";
    // The directory call takes any valid JSON, so its rows fail on syntax alone: no body, a tail
    // after the object, or HTML. The other two calls decode into records, so well-formed JSON can
    // still fail on a missing or wrongly typed field.
    const struct {
        const char* path;
        FakeReply reply;
        const char* detail;  // the decoder's text the message must hold
    } cases[] = {
        {"directory", text_reply(200, "", "application/json"), ""},
        {"directory", text_reply(204, ""), ""},
        {"directory", text_reply(200, "{\"ok\":true} tail", "application/json"), ""},
        {"directory", text_reply(200, "<html>вход</html>", "text/html"), ""},
        {"info", json_reply(200, {{"server_name", "corp.ru"}}), "missing field `homeserver`"},
        {"info", json_reply(200, {{"homeserver", "h"}, {"server_name", "s"}, {"dev", "yes"}}), "at `dev`"},
        {"box-proof", json_reply(200, {{"user_id", "@a=b.c:s"}}), "missing field `jwt`"},
    };
    for (const auto& c : cases) {
        ServiceBed bed;
        bed.service.fail(c.path, c.reply);
        // Holds a placeholder error only because a Result needs a start value; every branch below
        // assigns a text before it is read.
        Result<std::string> text = CoreError::chat("");
        // The path selects the function to call, since each decodes into a record of its own and
        // reports different fields.
        if (std::string(c.path) == "info") {
            auto info = bed.run(chat::fetch_service_info(bed.endpoint(), "a@corp.ru"));
            ASSERT_FALSE(info.ok());
            text = info.error().text();
        } else if (std::string(c.path) == "box-proof") {
            auto proof = bed.run(chat::prove_mailbox(bed.endpoint(), "a@corp.ru", "p", std::nullopt));
            ASSERT_FALSE(proof.ok());
            text = proof.error().text();
        } else {
            auto any = bed.run(chat::chat_service_post(bed.endpoint(), "chat-access-1", c.path, json::object()));
            ASSERT_FALSE(any.ok());
            text = any.error().text();
        }
        EXPECT_TRUE(text->starts_with(kPrefix)) << *text;
        EXPECT_NE(text->find(c.detail), std::string::npos) << *text;
        // The position is required for every row, so even an empty body or a missing field says
        // where decoding stopped.
        EXPECT_NE(text->find(" at line "), std::string::npos) << *text;
    }
}

TEST(ServiceRequest, AnswerRecordsTakeTheirDefaults) {
    // The unknown key "new" is ignored, so a newer service can add fields without breaking this
    // client.
    auto info = chat::decode_service_answer<chat::Info>(R"({"homeserver":"h","server_name":"s","new":[1]})");
    ASSERT_TRUE(info.ok()) << info.error().text();
    // Only the two required fields are set; comparing whole records checks that every other field
    // took its default.
    chat::Info expected;
    expected.homeserver = "h";
    expected.server_name = "s";
    EXPECT_EQ(*info, expected);
    // Spells the defaults out, because the comparison above would still hold if a default in the
    // record itself changed. Two of them are true, which is easy to upset.
    EXPECT_TRUE(info->own_models && info->external_boxes && !info->dev && !info->personal_on_org && !info->admin);

    auto finished = chat::decode_service_answer<chat::Finished>(R"({"jwt":"j","user_id":"@a:s","org_token":null})");
    ASSERT_TRUE(finished.ok());
    EXPECT_FALSE(finished->org_token);
    // A record may also come as an array, read in field order: jwt, then user_id. The optional
    // org_token may be left off the end, but reordering the fields would change what such an
    // answer means.
    auto positional = chat::decode_service_answer<chat::Finished>(R"(["j","@a:s"])");
    ASSERT_TRUE(positional.ok()) << positional.error().text();
    EXPECT_EQ(positional->user_id, "@a:s");

    // A refusal's body with a success status is an answer, not a refusal.
    auto odd = chat::decode_service_answer<chat::Ensured>(R"({"message":"нет"})");
    ASSERT_FALSE(odd.ok());
    EXPECT_TRUE(odd.error().text().starts_with("чаты: сервер «Ворны»: непонятный ответ: missing field `user_id`"));
    // A repeated key is an error; neither "j" nor "k" is quietly chosen.
    EXPECT_FALSE(chat::decode_service_answer<chat::Finished>(R"({"jwt":"j","jwt":"k","user_id":"u"})").ok());
}

TEST(ServiceRequest, TheBaseIsTrimmedAndNamedInTransportFailures) {
    ServiceBed bed;
    // Spaces, tabs, line breaks and all trailing slashes go, so adding "/v1/info" gives one slash
    // and not four.
    const auto endpoint = bed.endpoint(" \t" + bed.fake.origin() + "/// \n");
    EXPECT_EQ(endpoint.base(), bed.fake.origin());
    ASSERT_TRUE(bed.run(chat::fetch_service_info(endpoint, "a@corp.ru")).ok());
    EXPECT_EQ(bed.fake.requests().back().target, "/v1/info");

    // Nothing listens on this port, so the connection itself fails.
    const std::string closed = "https://127.0.0.1:" + std::to_string(GatewayBed::closed_port());
    auto unreachable = bed.run(chat::fetch_service_info(bed.endpoint(closed + "/"), "a@corp.ru"));
    ASSERT_FALSE(unreachable.ok());
    // The message names the trimmed base and then the full address of the request, without the
    // slash the caller added.
    EXPECT_TRUE(unreachable.error().text().starts_with("чаты: сервер «Ворны» недоступен (" + closed + "): запрос к " +
                                                        closed + "/v1/info не удался → "))
        << unreachable.error().text();

    // Trimming leaves nothing of this base. The call still ends in the ordinary "unavailable"
    // error, with empty brackets where the address would be.
    auto nowhere = bed.run(chat::fetch_service_info(bed.endpoint("  / "), "a@corp.ru"));
    ASSERT_FALSE(nowhere.ok());
    EXPECT_TRUE(nowhere.error().text().starts_with("чаты: сервер «Ворны» недоступен (): ")) << nowhere.error().text();
}

TEST(ServiceRequest, TimeLimitsRunOnTheClientsClock) {
    ServiceBed bed;
    SilentPort silent;
    // Both requests run in the background at once, so a single move of the clock can expire one
    // and spare the other.
    auto finish = bed.start(chat::finish_code_login(bed.endpoint(silent.origin()), "r-1", "123456"));
    auto proof = bed.start(chat::prove_mailbox(bed.endpoint(silent.origin()), "a@corp.ru", "p", std::nullopt));
    // Both limits must be running before the clock moves; otherwise they would start from the
    // later time and not expire.
    bed.clock->wait_for_watches(2);
    // One second past the 20 allowed for finishing a login.
    bed.clock->advance(21s);
    auto late = finish.get();
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().text(), "чаты: сервер «Ворны» не ответил вовремя (" + silent.origin() + "): запрос к " +
                                       silent.origin() + "/v1/finish не удался → нет ответа за 20 с → таймаут");
    // Proving a mailbox has a minute of its own.
    EXPECT_EQ(proof.wait_for(50ms), std::future_status::timeout);
    // 21 + 40 = 61 seconds, just past the minute.
    bed.clock->advance(40s);
    auto proof_late = proof.get();
    ASSERT_FALSE(proof_late.ok());
    EXPECT_NE(proof_late.error().text().find("не ответил вовремя"), std::string::npos);

    // An answer that begins in time but whose body stops: the read's own text.
    bed.service.fail("info", FakeReply{200, {{"Content-Type", "application/json"}}, {"{\"homeserver\":"}, true});
    auto cut = bed.start(chat::fetch_service_info(bed.endpoint(), "a@corp.ru"));
    bed.clock->wait_for_watches(4);  // the answer's head came; its body is being read
    EXPECT_EQ(cut.wait_for(50ms), std::future_status::timeout);
    bed.clock->advance(21s);
    auto cut_answer = cut.get();
    ASSERT_FALSE(cut_answer.ok());
    // The whole text is compared: unlike a missing answer, a cut one names no server address.
    EXPECT_EQ(cut_answer.error().text(), "чаты: ответ сервера не дочитан за 20 с");
}

TEST(ServiceRequest, RedirectsAreFollowedButTheTokenStaysWithItsServer) {
    ServiceBed bed;
    // The same fake under another host name. To the client it is a different server, while the
    // test can still see what arrives there.
    const std::string other = "https://localhost:" + std::to_string(bed.fake.port());
    // A 307 keeps the method and the body, so the repeated request must again be a POST with the
    // same JSON.
    bed.service.fail("directory", FakeReply{307, {{"Location", bed.fake.origin() + "/v1/identity/lookup"}}, {""}});
    auto same = bed.run(chat::chat_service_post(bed.endpoint(), "chat-access-1", "directory", {{"q", 1}}));
    ASSERT_TRUE(same.ok()) << same.error().text();
    // The echo shows the second path was reached. It needs the token, so the token was kept within
    // the same server.
    EXPECT_EQ((*same)["path"], "identity/lookup");
    EXPECT_EQ((*same)["body"], (json{{"q", 1}}));

    bed.service.fail("presence", FakeReply{307, {{"Location", other + "/v1/presence/ping"}}, {""}});
    auto moved = bed.run(chat::chat_service_post(bed.endpoint(), "chat-access-1", "presence", json::object()));
    ASSERT_FALSE(moved.ok());
    // The redirect was followed without the token, and the service refuses such a request.
    EXPECT_EQ(moved.error().text(), "чаты: нет доступа");
    const auto onward = bed.fake.requests_to("POST /v1/presence/ping");
    // Exactly one request must have arrived: with none, the refusal could have come from a
    // redirect that was never followed, and the empty header would prove nothing.
    ASSERT_EQ(onward.size(), 1u);
    EXPECT_EQ(onward[0].header("Authorization"), "");
}

}  // namespace
}  // namespace vrk::test
