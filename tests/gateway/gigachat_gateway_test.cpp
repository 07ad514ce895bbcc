// The GigaChat gateway against the scripted fake standing in for its three
// hosts, whose certificate comes from a CA that only the gateway's extra
// roots trust: the token exchange, the pauses on 429, the answers and the
// merged model list.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/gateway/gigachat/gigachat_gateway.hpp"
#include "core/net/tcp_connect.hpp"
#include "tests/gateway/gateway_bed.hpp"

namespace vrk::gateway {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Pauses = std::vector<time::WaitClock::Duration>;

// Drives GigaChatGateway against one fake that plays the token host and both API hosts. GigaBed
// routes the three host names to the fake and scripts a token; tests then script replies by method
// and path, and the path tells the two chat hosts apart. A call first gets a token from the OAuth
// route, unless one is still kept, and then sends its own request with it. Token expiry and the
// pauses on 429 follow bed.clock, so tests set its time or read its pauses instead of sleeping.
const std::string kOAuth = "POST /api/v2/oauth";
const std::string kDeviceChat = "POST /api/v1/chat/completions";
const std::string kSecondChat = "POST /v1/chat/completions";
const std::string kRateLimit =
    "GigaChat: превышен лимит запросов (во Freemium — один запрос за раз). Попробуйте через минуту";

struct GigaBed : test::GatewayBed {
    GigaBed()
        : test::GatewayBed({"ngw.devices.sberbank.ru", "gigachat.devices.sberbank.ru", "api.giga.chat"},
                           /*trusted=*/false) {
        // The gateway keeps using the real names and ports, and only the connection is led to
        // loopback. Several tests build one bed after another, each with a fake of its own, and
        // rely on the newest route being used.
        net::add_test_route("ngw.devices.sberbank.ru", 9443, "127.0.0.1", fake.port());
        net::add_test_route("gigachat.devices.sberbank.ru", 443, "127.0.0.1", fake.port());
        net::add_test_route("api.giga.chat", 443, "127.0.0.1", fake.port());
        // Good for 30 minutes of the fake clock, far beyond the 60 second margin, so a test that
        // does not touch expiry sees a single exchange. Scripting the route again replaces this
        // reply.
        fake.script(kOAuth, {test::gigachat_token("tok-1", clock->unix_ms() + 30 * 60 * 1000)});
    }
    // Without `roots` the gateway gets the bed's own CA; a string passed here takes its place.
    std::shared_ptr<GigaChatGateway> gateway(std::string model = "GigaChat-2-Max",
                                             std::optional<std::string> roots = std::nullopt) {
        // The key comes with outer blanks and a doubled prefix on purpose: the setup test expects
        // the bare key, and the token test expects exactly one "Basic " in the header.
        auto made = GigaChatGateway::create("  Basic Basic a2V5OnNlY3JldA==  ", "GIGACHAT_API_PERS", std::move(model),
                                            roots ? roots : std::optional(ca.ca_pem()), {}, clock);
        // EXPECT and not ASSERT, because a fatal assertion returns void and cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().text());
        return made.ok() ? *made : nullptr;
    }
};

ChatRequest question() {
    ChatRequest r;
    r.messages = {{MsgRole::System, "Коротко"}, {MsgRole::User, "Сколько?"}};
    return r;
}

TEST(GigaChatSetup, KeyModelEndpointAndBody) {
    GigaBed bed;
    auto gateway = bed.gateway();
    EXPECT_EQ(gateway->key(), "a2V5OnNlY3JldA==");
    auto lower = GigaChatGateway::create("basic x", "s", "   ", std::nullopt, {}, bed.clock);
    // The prefix is matched with its case, so a lower-case "basic " stays part of the key.
    EXPECT_EQ((*lower)->key(), "basic x");
    EXPECT_EQ((*lower)->label(), "GigaChat · GigaChat-2-Max");
    // Only a blank model name falls back to the default; another one is kept as typed, blanks
    // included.
    EXPECT_EQ((*GigaChatGateway::create("k", "s", " Lite ", std::nullopt, {}, bed.clock))->model(), " Lite ");

    // Two rules lead to the second host: a name that starts with exactly "GigaChat-3", or "ultra"
    // anywhere in either case. So " GigaChat-3" fails on its leading blank, while "
    // GigaChat-3-ultra" still passes by the second rule.
    const std::pair<const char*, bool> endpoints[] = {
        {"GigaChat-3-Lightning", true}, {"GigaChat-2-ULTRA-preview", true}, {"GigaChat-2-Max", false},
        {"gigachat-3-max", false},      {" GigaChat-3", false},             {" GigaChat-3-ultra", true},
    };
    for (const auto& [model, second] : endpoints)
        EXPECT_EQ(gigachat_endpoint(model), second ? "https://api.giga.chat/v1/chat/completions"
                                                   : "https://gigachat.devices.sberbank.ru/api/v1/chat/completions")
            << model;

    // The text is compared whole: keys come out in alphabetical order, "stream" is absent when not
    // asked for, and the temperature is the float 0.3 widened to a double.
    EXPECT_EQ(gigachat::chat_body("M", question(), false).dump(),
              R"({"max_tokens":1024,"messages":[{"content":"Коротко","role":"system"},{"content":"Сколько?","role":"user"}],)"
              R"("model":"M","temperature":0.30000001192092896})");
    ChatRequest nan = question();
    nan.temperature = std::nanf("");
    const json streamed = gigachat::chat_body("M", nan, true);
    // JSON has no NaN. The library would hold one as a number and write null only when dumping, so
    // is_null shows that the body itself carries null.
    EXPECT_TRUE(streamed["temperature"].is_null());
    EXPECT_EQ(streamed["stream"], true);

    // A certificate block that cannot be decoded fails the constructor, whereas text with no block
    // at all is accepted below.
    auto broken = GigaChatGateway::create("k", "s", "m", "-----BEGIN CERTIFICATE-----\n!!!notbase64!!!\n-----END CERTIFICATE-----\n",
                                          {}, bed.clock);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().kind(), CoreError::Kind::Network);
    EXPECT_TRUE(GigaChatGateway::create("k", "s", "m", "no certificates here", {}, bed.clock).ok());
}

TEST(GigaChatTls, TheHostsAreTrustedOnlyThroughTheExtraRoot) {
    GigaBed bed;
    bed.fake.script(kDeviceChat, {test::openai_answer("доверяю", "GigaChat-2-Max")});
    auto without = bed.run(bed.gateway("GigaChat-2-Max", "")->complete(question()));
    ASSERT_FALSE(without.ok());
    // Network and not Auth: the connection fails before the token host can answer with a status.
    EXPECT_EQ(without.error().kind(), CoreError::Kind::Network);
    // Same fake and same script, so the extra root is the only thing that differs from the refused
    // call.
    auto with = bed.run(bed.gateway()->complete(question()));
    ASSERT_TRUE(with.ok()) << with.error().text();
    EXPECT_EQ(with->text, "доверяю");
}

TEST(GigaChatToken, ConcurrentCallsShareOneExchange) {
    GigaBed bed;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::int64_t expires = bed.clock->unix_ms() + 30 * 60 * 1000;
    // The exchange is held open until the test releases it, so the second call starts while no
    // token is there yet. Answering at once would only test the kept token.
    bed.fake.script_with(kOAuth, [&](const test::FakeRequest&) {
        released.wait();
        return test::gigachat_token("tok-shared", expires);
    });
    bed.fake.script(kDeviceChat, {test::openai_answer("да")});
    auto gateway = bed.gateway();
    auto first = bed.start(gateway->complete(question()));
    // The first exchange must have reached the fake before the second call starts; otherwise the
    // two could begin in either order.
    bed.fake.wait_for_requests(1);
    auto second = bed.start(gateway->complete(question()));
    release.set_value();
    ASSERT_TRUE(first.get().ok());
    ASSERT_TRUE(second.get().ok());
    EXPECT_EQ(bed.fake.requests_to(kOAuth).size(), 1u);
    for (const auto& chat : bed.fake.requests_to(kDeviceChat)) EXPECT_EQ(chat.header("Authorization"), "Bearer tok-shared");
    const auto oauth = bed.fake.requests_to(kOAuth)[0];
    EXPECT_EQ(oauth.header("Authorization"), "Basic a2V5OnNlY3JldA==");
    EXPECT_EQ(oauth.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(oauth.body, "scope=GIGACHAT_API_PERS");
}

TEST(GigaChatToken, ExpiryMarginAndAFreshRqUidEveryTime) {
    GigaBed bed;
    auto gateway = bed.gateway();
    const std::int64_t now = bed.clock->unix_ms();
    // Five calls use up four tokens. "a" has 61 s left and serves two calls; one second later it
    // has exactly 60 s, which is no longer enough. "b" then has 59 s left on arrival and "c" has
    // already expired, so each serves just the call that fetched it.
    bed.fake.script(kOAuth, {test::gigachat_token("a", now + 61'000), test::gigachat_token("b", now + 60'000),
                             test::gigachat_token("c", now - 1), test::gigachat_token("d", now + 3'600'000)});
    EXPECT_EQ(*bed.run(gateway->access_token()), "a");
    EXPECT_EQ(*bed.run(gateway->access_token()), "a") << "61 s left: kept";
    bed.clock->set_unix_ms(now + 1'000);
    EXPECT_EQ(*bed.run(gateway->access_token()), "b") << "exactly 60 s left: fetched anew";
    EXPECT_EQ(*bed.run(gateway->access_token()), "c");
    EXPECT_EQ(*bed.run(gateway->access_token()), "d") << "an expired token is fetched anew";
    std::set<std::string> ids;
    // The shape of a random UUID: the third group starts with the version, 4, and the fourth with
    // 8, 9, a or b.
    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const auto& r : bed.fake.requests_to(kOAuth)) {
        EXPECT_TRUE(std::regex_match(r.header("RqUID"), uuid4)) << r.header("RqUID");
        ids.insert(r.header("RqUID"));
    }
    // Four exchanges and four different ids: an id used twice would shrink the set.
    EXPECT_EQ(ids.size(), 4u);
}

TEST(GigaChatToken, RefusedAndBrokenExchanges) {
    std::string long_body;
    // 600 bytes, two per letter, so the expected cut at 400 bytes keeps 200 whole letters.
    for (int i = 0; i < 300; ++i) long_body += "ю";
    struct Case {
        const char* name;
        test::FakeReply reply;
        CoreError::Kind kind;
        std::string detail;  // for the authorisation kind
    };
    // The detail is the status, a colon, the hint and the body, joined by blanks. Where a status
    // has no hint both blanks remain, hence the two spaces in the 500 and 429 rows. A 200 without
    // expires_at is an unreadable answer and not a refused key, so its kind is Network.
    const Case cases[] = {
        {"401 with its hint", test::text_reply(401, "bad key"), CoreError::Kind::Auth,
         "GigaChat OAuth 401 Unauthorized: ключ авторизации не подошёл — скопируйте «Authorization key» из личного "
         "кабинета GigaChat API целиком bad key"},
        {"400 names the scopes", test::text_reply(400, "{}"), CoreError::Kind::Auth,
         "GigaChat OAuth 400 Bad Request: неверный scope — для физлица GIGACHAT_API_PERS, для компании "
         "GIGACHAT_API_B2B или GIGACHAT_API_CORP {}"},
        {"500 without a body", test::text_reply(500, ""), CoreError::Kind::Auth,
         "GigaChat OAuth 500 Internal Server Error:  "},
        {"429 is not retried", test::text_reply(429, long_body), CoreError::Kind::Auth,
         "GigaChat OAuth 429 Too Many Requests:  " + long_body.substr(0, 400)},
        {"no expires_at", test::json_reply(200, {{"access_token", "x"}}), CoreError::Kind::Network, ""},
    };
    for (const auto& c : cases) {
        GigaBed bed;
        bed.fake.script(kOAuth, {c.reply});
        auto answer = bed.run(bed.gateway()->complete(question()));
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_EQ(answer.error().kind(), c.kind) << c.name;
        // The text of the Network row is left open, so only its kind is checked.
        if (c.kind == CoreError::Kind::Auth) {
            EXPECT_EQ(answer.error().detail(), c.detail) << c.name;
        }
        // A failed exchange is final: it is not repeated, not even on 429, and no chat request
        // goes out without a token.
        EXPECT_EQ(bed.fake.requests_to(kOAuth).size(), 1u) << c.name;
        EXPECT_TRUE(bed.fake.requests_to(kDeviceChat).empty()) << c.name;
    }
}

TEST(GigaChatChat, RateLimitPausesDoubleAndGiveUpOnTheFourth) {
    // With three refusals the pauses of 2, 4 and 8 s lead to a fourth attempt, which answers. With
    // four, the fourth refusal ends the call with no pause after it, so the pauses are the same in
    // both rows.
    const struct {
        int limited;
        bool answers;
        Pauses pauses;
    } cases[] = {{3, true, {2s, 4s, 8s}}, {4, false, {2s, 4s, 8s}}};
    for (const auto& c : cases) {
        GigaBed bed;
        std::vector<test::FakeReply> replies(c.limited, test::text_reply(429, "Too Many Requests"));
        // In the second row this answer stays unused; a fifth attempt would take it and turn the
        // expected failure into a success.
        replies.push_back(test::openai_answer("наконец", "GigaChat-3-Ultra"));
        bed.fake.script(kSecondChat, replies);
        auto answer = bed.run(bed.gateway("GigaChat-3-Ultra")->complete(question()));
        EXPECT_EQ(answer.ok(), c.answers);
        if (!c.answers) {
            EXPECT_EQ(answer.error().detail(), kRateLimit);
        }
        EXPECT_EQ(bed.clock->pauses(), c.pauses);
        EXPECT_EQ(bed.fake.requests_to(kSecondChat).size(), 4u) << "never a fifth attempt";
        EXPECT_EQ(bed.fake.requests_to(kOAuth).size(), 1u) << "the token is asked for, and kept, every attempt";
        const auto sent = bed.fake.requests_to(kSecondChat)[0];
        EXPECT_EQ(sent.header("Host"), "api.giga.chat");
        EXPECT_FALSE(json::parse(sent.body).contains("stream"));
    }
}

TEST(GigaChatChat, AnswersAndRefusals) {
    struct Case {
        const char* name;
        test::FakeReply reply;
        std::optional<std::string> text;
        // The model expected in the answer when `text` is set, otherwise the failure's detail.
        std::string model_or_failure;
    };
    // Unlike the OpenAI-compatible gateway, this one keeps the think block and takes empty content
    // as an answer. A reply that names no model is given the requested one, and only a missing
    // choice counts as an empty answer.
    const Case cases[] = {
        {"first of two choices, think block kept",
         test::json_reply(200, {{"model", "GigaChat-2-Max:2.0"},
                                {"choices", {{{"message", {{"content", "<think>x</think>да"}}}}, {{"message", {{"content", "нет"}}}}}}}),
         "<think>x</think>да", "GigaChat-2-Max:2.0"},
        {"no model named", test::json_reply(200, {{"choices", {{{"message", {{"content", ""}}}}}}}), "", "GigaChat-2-Max"},
        {"no choices", test::json_reply(200, {{"choices", json::array()}}), std::nullopt, "пустой ответ"},
        {"HTML error page", test::text_reply(500, "<html><body>oops</body></html>", "text/html"), std::nullopt,
         "GigaChat 500 Internal Server Error: вместо API ответил сайт — проверьте адрес шлюза"},
    };
    for (const auto& c : cases) {
        GigaBed bed;
        bed.fake.script(kDeviceChat, {c.reply});
        auto answer = bed.run(bed.gateway()->complete(question()));
        test::expect_answer(answer, c.text, c.model_or_failure, c.name);
        if (answer.ok()) {
            EXPECT_EQ(answer->model, c.model_or_failure) << c.name;
        }
    }
    GigaBed bed;
    bed.fake.script(kDeviceChat, {test::event_stream({test::openai_chunk({{"content", "по"}}, "GigaChat-2-Max:2"),
                                                      test::openai_chunk({{"content", "ток"}}), test::kOpenAiDone})});
    std::string joined;
    auto streamed = bed.run(bed.gateway()->stream(question(), [&](StreamPiece p) { joined += p.text; }));
    ASSERT_TRUE(streamed.ok()) << streamed.error().text();
    EXPECT_EQ(streamed->text, "поток");
    EXPECT_EQ(joined, "поток");
    // The name comes from the stream, not from the request, which asked for plain
    // "GigaChat-2-Max".
    EXPECT_EQ(streamed->model, "GigaChat-2-Max:2");
    EXPECT_EQ(json::parse(bed.fake.requests_to(kDeviceChat)[0].body)["stream"], true);
}

TEST(GigaChatModels, BothHostsMergedAndTheNewestAppended) {
    struct Case {
        const char* name;
        test::FakeReply device;
        test::FakeReply second;
        std::vector<std::string> names;
    };
    // The first host's names stay as they are, repeats included; the second host adds only names
    // not yet listed, and its failure is ignored. "GigaChat-3-Ultra" is then appended unless some
    // name already starts with "GigaChat-3" in that exact case. In the second row the repeated
    // "GigaChat-2-Max" is dropped and Ultra is added once, so nothing is left to append.
    const Case cases[] = {
        {"no data, second fails", test::json_reply(200, {{"object", "list"}}), test::text_reply(500, "down"),
         {"GigaChat-3-Ultra"}},
        {"second repeats and adds", test::model_list({"GigaChat", "GigaChat-2-Max"}),
         test::model_list({"GigaChat-2-Max", "GigaChat-3-Ultra", "GigaChat-3-Ultra"}),
         {"GigaChat", "GigaChat-2-Max", "GigaChat-3-Ultra"}},
        {"duplicates of the first kept; odd items skipped",
         test::json_reply(200, {{"data", {{{"id", "A"}}, {{"id", 5}}, nullptr, {{"id", "A"}}, {{"name", "x"}}}}}),
         test::text_reply(200, "not json"), {"A", "A", "GigaChat-3-Ultra"}},
        {"another third-generation name", test::model_list({"GigaChat-3-Lightning"}), test::text_reply(404, ""),
         {"GigaChat-3-Lightning"}},
        {"lower case does not count", test::model_list({"gigachat-3-max"}), test::text_reply(401, ""),
         {"gigachat-3-max", "GigaChat-3-Ultra"}},
    };
    for (const auto& c : cases) {
        GigaBed bed;
        bed.fake.script("GET /api/v1/models", {c.device});
        bed.fake.script("GET /v1/models", {c.second});
        auto names = bed.run(bed.gateway()->list_models());
        ASSERT_TRUE(names.ok()) << c.name << ": " << names.error().text();
        EXPECT_EQ(*names, c.names) << c.name;
        // The second host is asked in every row, even when the first already names a
        // third-generation model.
        EXPECT_EQ(bed.fake.requests_to("GET /v1/models").at(0).header("Host"), "api.giga.chat") << c.name;
        EXPECT_EQ(bed.fake.requests_to(kOAuth).size(), 1u) << c.name;
    }
    // The hosts are not equal: a refusal by the first fails the whole call, although the second
    // has a list to give.
    GigaBed bed;
    bed.fake.script("GET /api/v1/models", {test::text_reply(401, "no")});
    bed.fake.script("GET /v1/models", {test::model_list({"X"})});
    auto refused = bed.run(bed.gateway()->list_models());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().detail(), "список моделей GigaChat: 401 Unauthorized");
}

}  // namespace
}  // namespace vrk::gateway
