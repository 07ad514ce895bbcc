// The OpenAI-compatible gateway against the scripted fake: the body it sends,
// its adaptation to a refused parameter, its waits for rate limits and for
// connections, the answers it makes of the provider's replies, and its limit
// on a provider that stops talking.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "core/gateway/openai/chat_body.hpp"
#include "core/gateway/openai/openai_gateway.hpp"
#include "tests/gateway/gateway_bed.hpp"

namespace vrk::gateway {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Pauses = std::vector<time::WaitClock::Duration>;

// Tests the OpenAI-compatible gateway at two levels: the body and address functions are called
// directly, and whole calls go from a gateway built by `make` to the bed's fake. A test scripts
// replies for a route, runs the call, then reads the answer, the requests the fake recorded and
// the pauses the clock noted. Replies are served in order, and tests that script fewer than they
// request rely on the last one being repeated. Waits run on the bed's clock, so limits of seconds
// or minutes are not slept out.
std::shared_ptr<OpenAiGateway> make(test::GatewayBed& bed, std::string base_url, bool wait_limited = true) {
    auto gateway = OpenAiGateway::create(std::move(base_url), "sk-test", "gpt-fake", true, {}, bed.clock);
    EXPECT_TRUE(gateway.ok());
    (*gateway)->set_wait_limited(wait_limited);
    return *gateway;
}

// The other fields keep their defaults, which appear in the bodies below as max_tokens 1024 and
// temperature 0.3.
ChatRequest question(std::string text = "Привет") {
    ChatRequest request;
    request.messages = {{MsgRole::System, "Будь краток"}, {MsgRole::User, std::move(text)}};
    return request;
}

const std::string kChat = "POST /v1/chat/completions";

TEST(OpenAiBody, KeysInOrderAndTheReasoningRules) {
    ChatRequest plain = question();
    EXPECT_EQ(openai::chat_request_body("m", plain, false, false).dump(),
              R"({"max_tokens":1024,"messages":[{"content":"Будь краток","role":"system"},)"
              R"({"content":"Привет","role":"user"}],"model":"m","temperature":0.30000001192092896})");
    // The last flag adds 8000 tokens of room for reasoning: 1024 becomes 9024.
    EXPECT_EQ(openai::chat_request_body("m", plain, false, true)["max_tokens"], 9024);
    EXPECT_FALSE(openai::chat_request_body("m", plain, false, true).contains("thinking"));
    ChatRequest fast = question();
    fast.fast = true;
    // A fast request overrules the reasoning flag: although the flag is set, the limit stays at
    // 1024 and thinking is switched off explicitly.
    const json fast_body = openai::chat_request_body("m", fast, true, true);
    EXPECT_EQ(fast_body["max_tokens"], 1024);
    EXPECT_EQ(fast_body["thinking"], json({{"type", "disabled"}}));
    EXPECT_EQ(fast_body["stream"], true);
    ChatRequest odd = question();
    odd.temperature = std::numeric_limits<float>::infinity();
    // Infinity has no JSON form either, so the field is null instead of a number.
    EXPECT_TRUE(openai::chat_request_body("m", odd, false, false)["temperature"].is_null());
}

TEST(OpenAiBody, BaseAddressAndThinkMarker) {
    const std::pair<const char*, const char*> addresses[] = {
        {"  https://api.example.com/v1/chat/completions//  ", "https://api.example.com/v1"},
        {"https://api.example.com/v1/messages", "https://api.example.com/v1"},
        {"https://openrouter.ai", "https://openrouter.ai/api/v1"},
        {"https://www.openrouter.ai/v1", "https://openrouter.ai/api/v1"},
        {"https://openrouter.ai/api", "https://openrouter.ai/api"},
        {"HTTPS://openrouter.ai", "HTTPS://openrouter.ai"},
    };
    for (const auto& [entered, base] : addresses) EXPECT_EQ(openai::normalize_base_url(entered), base) << entered;
    // The cut is after the last closing marker, not the first, and takes the blank lines behind it
    // too.
    EXPECT_EQ(openai::strip_think("<think>a</think>b</think>\n\n Ответ"), "Ответ");
    // With no marker the text is returned untouched, leading blanks included.
    EXPECT_EQ(openai::strip_think("  без маркера"), "  без маркера");
}

TEST(OpenAiGatewayTest, RefusedParameterIsRenamedForTheNextAttempt) {
    test::GatewayBed bed;
    // The refusal names both parameters, which is what triggers the rename; the second reply is
    // there for the repeated request.
    bed.fake.script(kChat, {test::openai_error(400, "Unsupported parameter: 'max_tokens'; use 'max_completion_tokens'"),
                            test::openai_answer("Готово")});
    // The slash at the end must be dropped, or the requests would miss the scripted route.
    auto gateway = make(bed, bed.fake.origin() + "/v1/");
    auto answer = bed.run(gateway->complete(question()));
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(answer->text, "Готово");
    EXPECT_TRUE(answer->masked);
    const auto sent = bed.fake.requests_to(kChat);
    ASSERT_EQ(sent.size(), 2u);
    const json first = json::parse(sent[0].body), second = json::parse(sent[1].body);
    EXPECT_EQ(first["max_tokens"], 1024);
    EXPECT_FALSE(second.contains("max_tokens"));
    // The value moves to the new key unchanged.
    EXPECT_EQ(second["max_completion_tokens"], 1024);
    // The keys go out in alphabetical order.
    const std::string& raw = sent[1].body;
    // Checked on the raw text, because a parsed object sorts its keys and would hide the order
    // that was sent.
    EXPECT_LT(raw.find("\"max_completion_tokens\""), raw.find("\"messages\""));
    EXPECT_LT(raw.find("\"messages\""), raw.find("\"model\""));
    EXPECT_LT(raw.find("\"model\""), raw.find("\"temperature\""));
    EXPECT_EQ(sent[0].header("authorization"), "Bearer sk-test");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
}

TEST(OpenAiGatewayTest, RateLimitsAreWaitedOutTwiceThenReported) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        bool wait_limited;
        Pauses pauses;
    };
    // A Retry-After that reads as a number, blanks and a plus sign allowed, is held between 1 and
    // 10 seconds: 30 becomes 10 and 0 becomes 1. Anything else, such as a date, falls back to 3
    // and then 7 seconds.
    const Case cases[] = {
        {"Retry-After 30 is clamped to 10", {{"Retry-After", "30"}}, true, {10s, 10s}},
        {"Retry-After 0 waits one second", {{"Retry-After", " +0 "}}, true, {1s, 1s}},
        {"no Retry-After: 3 then 7", {}, true, {3s, 7s}},
        {"a date is not a number of seconds", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, true, {3s, 7s}},
        {"no waiting when switched off", {{"Retry-After", "2"}}, false, {}},
    };
    for (const auto& c : cases) {
        test::GatewayBed bed;
        // The only reply is a refusal, so each attempt is limited and the call must give up by
        // itself.
        bed.fake.script(kChat, {test::openai_error(429, "Rate limit reached", c.headers)});
        auto gateway = make(bed, bed.fake.origin() + "/v1", c.wait_limited);
        auto answer = bed.run(gateway->complete(question()));
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_EQ(answer.error().kind(), CoreError::Kind::Model) << c.name;
        // The provider's JSON is not a web page, so it follows the status word for word.
        EXPECT_EQ(answer.error().detail(),
                  "429 Too Many Requests: " +
                      json({{"error", {{"message", "Rate limit reached"}, {"type", "invalid_request_error"}, {"param", nullptr}}}})
                          .dump())
            << c.name;
        EXPECT_EQ(bed.clock->pauses(), c.pauses) << c.name;
        // One request more than there are pauses: two waits make three attempts, and with waiting
        // switched off the first refusal is final.
        EXPECT_EQ(bed.fake.requests_to(kChat).size(), c.pauses.size() + 1) << c.name;
    }
}

TEST(OpenAiGatewayTest, RefusedConnectionIsRetriedTwiceThenNetwork) {
    test::GatewayBed bed;
    // The port was bound and then let go, so connecting is refused at once and the bed's fake
    // plays no part.
    auto gateway = make(bed, "https://127.0.0.1:" + std::to_string(bed.closed_port()) + "/v1");
    auto answer = bed.run(gateway->complete(question()));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), CoreError::Kind::Network);
    // Two pauses mean three attempts; the third failure is reported without another wait.
    EXPECT_EQ(bed.clock->pauses(), (Pauses{1500ms, 4s}));
}

TEST(OpenAiGatewayTest, AnswersAreMadeOfTheFirstChoice) {
    struct Case {
        const char* name;
        test::FakeReply reply;
        std::optional<std::string> text;  // none: fails
        std::string failure;
    };
    // An answer with nothing left after the reasoning is cut fails, and finish reason "length"
    // picks the message that says why. In the first row the blank lines behind the block go with
    // it.
    const Case cases[] = {
        {"reasoning block removed", test::openai_answer("<think>хм</think>\n\nОтвет"), "Ответ", ""},
        {"length spent on reasoning", test::openai_answer("<think>долго</think>  ", "m", "length"), std::nullopt,
         "модель не успела ответить: лимит длины ушёл на рассуждение"},
        {"empty content", test::openai_answer("", "m", "stop"), std::nullopt, "пустой ответ"},
        {"no choices", test::json_reply(200, {{"choices", json::array()}}), std::nullopt, "пустой ответ"},
    };
    for (const auto& c : cases) {
        test::GatewayBed bed;
        bed.fake.script(kChat, {c.reply});
        auto answer = bed.run(make(bed, bed.fake.origin() + "/v1")->complete(question()));
        test::expect_answer(answer, c.text, c.failure, c.name);
    }
    // Kept out of the table because expect_answer accepts only the Model kind, while a 200 whose
    // body is not JSON is a Network error.
    test::GatewayBed bed;
    bed.fake.script(kChat, {test::text_reply(200, "<html>not json</html>", "text/html")});
    auto answer = bed.run(make(bed, bed.fake.origin() + "/v1")->complete(question()));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), CoreError::Kind::Network);
}

TEST(OpenAiGatewayTest, StreamHandsPiecesAndKeepsTheAnswerClean) {
    test::GatewayBed bed;
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"content", "<think>x</think>"}}, "served-model"),
                                                test::openai_chunk({{"content", "\nДа"}}), test::kOpenAiDone})});
    std::vector<StreamPiece> pieces;
    auto answer = bed.run(
        make(bed, bed.fake.origin() + "/v1")->stream(question(), [&](StreamPiece p) { pieces.push_back(p); }));
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    // The pieces join to "<think>x</think>\nДа"; the block and the line break are removed from the
    // final answer only.
    EXPECT_EQ(answer->text, "Да");
    EXPECT_EQ(answer->model, "served-model");
    // Fatal, since pieces[0] is read next.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "<think>x</think>") << "pieces are delivered raw";
    EXPECT_EQ(json::parse(bed.fake.requests_to(kChat)[0].body)["stream"], true);
}

TEST(OpenAiGatewayTest, AStalledProviderFailsAfterTheIdleLimit) {
    test::GatewayBed bed;
    bed.fake.script(kChat, {test::event_stream({test::openai_chunk({{"content", "нач"}})}, /*stall=*/true)});
    auto gateway = make(bed, bed.fake.origin() + "/v1");
    // The clock moves only after the first piece has arrived, so the silence is measured from
    // there: at 179 s the stream is still running, and one more second reaches the 180 s limit.
    auto [answer, alive] = bed.stall_stream(*gateway, question(), 179s, 1s);
    EXPECT_TRUE(alive) << "still within the limit";
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), CoreError::Kind::Network);
    // Tells the idle limit apart from other network errors, such as a refused connection.
    EXPECT_TRUE(answer.error().network_failure()->timed_out);
}

TEST(OpenAiGatewayTest, ModelListAndItsRefusal) {
    test::GatewayBed bed;
    // Four replies for the four calls below, taken in this order, so the calls cannot be swapped
    // without the replies.
    bed.fake.script("GET /v1/models",
                    {test::json_reply(200, {{"data", {{{"id", "a"}}, {{"name", "b"}}, {{"id", "c"}}}}}),
                     test::json_reply(200, {{"object", "list"}}),
                     test::text_reply(401, "<!DOCTYPE html><html><body>Forbidden</body></html>", "text/html"),
                     test::openai_error(404, "no such model list")});
    auto gateway = make(bed, bed.fake.origin() + "/v1");
    auto listed = bed.run(gateway->list_models());
    ASSERT_TRUE(listed.ok());
    // The entry without an "id" is skipped and does not fail the list.
    EXPECT_EQ(*listed, (std::vector<std::string>{"a", "c"}));
    auto without_data = bed.run(gateway->list_models());
    ASSERT_TRUE(without_data.ok());
    // A reply without "data" is an empty list, not an error.
    EXPECT_TRUE(without_data->empty());
    auto refused = bed.run(gateway->list_models());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().detail(), "список моделей: 401 Unauthorized") << "the 401 page hint is too long to add";
    auto missing = bed.run(gateway->list_models());
    ASSERT_FALSE(missing.ok());
    // Here the hint is the JSON body itself, short enough to follow the status after a dash; only
    // its beginning is compared.
    EXPECT_EQ(missing.error().detail().rfind("список моделей: 404 Not Found — {\"error\"", 0), 0u);
}

TEST(OpenAiGatewayTest, YandexCloudHeaders) {
    test::GatewayBed bed;
    const struct {
        const char* key;
        const char* model;
        std::vector<std::pair<std::string, std::string>> headers;
    } cases[] = {
        {"AQVN-key", "gpt://b1folder/yandexgpt/latest",
         {{"authorization", "Api-Key AQVN-key"}, {"OpenAI-Project", "b1folder"}, {"x-folder-id", "b1folder"}}},
        {"t1.iam-token", "gpt://b1folder", {{"authorization", "Bearer t1.iam-token"}, {"OpenAI-Project", "b1folder"},
                                            {"x-folder-id", "b1folder"}}},
        {"key\nbroken", "yandexgpt", {}},
    };
    for (const auto& c : cases) {
        auto gateway = OpenAiGateway::create("https://llm.api.cloud.yandex.net/v1", c.key, c.model, false, {}, bed.clock);
        ASSERT_TRUE(gateway.ok());
        EXPECT_EQ((*gateway)->headers(), c.headers) << c.key;
    }
    // The same kind of key and model at another host gets a plain Bearer and no folder headers:
    // the address decides, not the key.
    auto other = OpenAiGateway::create("https://api.example.com/v1", "AQVN-key", "gpt://f/m", false, {}, bed.clock);
    EXPECT_EQ((*other)->headers(), (std::vector<std::pair<std::string, std::string>>{{"authorization", "Bearer AQVN-key"}}));
    EXPECT_EQ((*other)->label(), "gpt://f/m · https://api.example.com/v1");
}

}  // namespace
}  // namespace vrk::gateway
