// The Anthropic gateway against the scripted fake standing in for the API
// host: the body for each thinking mode, the stepping down of a refused mode,
// the typed stream events and the model list.
#include <gtest/gtest.h>

#include "core/gateway/anthropic/anthropic_gateway.hpp"
#include "core/gateway/anthropic/thinking.hpp"
#include "core/net/tcp_connect.hpp"
#include "tests/gateway/gateway_bed.hpp"

namespace vrk::gateway {
namespace {

using nlohmann::json;
using anthropic::ThinkingMode;

// Method and path together form the key under which the fake is scripted and its received requests
// are looked up.
const std::string kMessages = "POST /v1/messages";

struct AnthropicBed : test::GatewayBed {
    AnthropicBed() : test::GatewayBed({"api.anthropic.com"}) {
        // Connections to the real host name and port are led to the fake on this machine. The base
        // class is constructed first, so the fake's port is available here.
        net::add_test_route("api.anthropic.com", 443, "127.0.0.1", fake.port());
    }
    std::shared_ptr<AnthropicGateway> gateway(std::string model = "claude-fake", bool thinking = false,
                                              std::string key = "ant-key") {
        auto made = AnthropicGateway::create(std::move(key), std::move(model), thinking, {}, clock);
        EXPECT_TRUE(made.ok());
        return *made;
    }
    // The bodies come back in the order sent, so an index is the number of the attempt. A body
    // that is not JSON makes parse throw and fails the test.
    std::vector<json> bodies() {
        std::vector<json> parsed;
        for (const auto& r : fake.requests_to(kMessages)) parsed.push_back(json::parse(r.body));
        return parsed;
    }
};

// Two system messages surround the user's one, so a body shows both that they are lifted out of
// the conversation and that their order is kept.
ChatRequest request(std::optional<float> temperature = std::nullopt, std::optional<std::uint32_t> max_tokens = {}) {
    ChatRequest r;
    r.messages = {{MsgRole::System, "A"}, {MsgRole::User, "Вопрос"}, {MsgRole::System, "B"}};
    r.temperature = temperature;
    r.max_tokens = max_tokens;
    return r;
}

// The date in "claude-sonnet-4-20250514" must not be read as a minor version: it is treated like
// plain "claude-sonnet-4", while "4-6" is adaptive. Names are matched without regard to case, and
// an unfamiliar name is taken as adaptive. With thinking switched off the name does not matter.
TEST(AnthropicThinking, ModeByModelNameAndBody) {
    const std::pair<const char*, ThinkingMode> models[] = {
        {"claude-3-7-sonnet", ThinkingMode::Enabled}, {"claude-opus-4-1", ThinkingMode::Enabled},
        {"CLAUDE-SONNET-4-20250514", ThinkingMode::Enabled}, {"claude-sonnet-4", ThinkingMode::Enabled},
        {"claude-sonnet-4-6", ThinkingMode::Adaptive}, {"claude-next", ThinkingMode::Adaptive},
    };
    for (const auto& [model, mode] : models) EXPECT_EQ(anthropic::thinking_for_model(true, model), mode) << model;
    EXPECT_EQ(anthropic::thinking_for_model(false, "claude-3-opus"), ThinkingMode::Off);

    const json enabled = anthropic::request_body("claude-3-7", request(0.7f), false, ThinkingMode::Enabled, true);
    EXPECT_EQ(enabled["thinking"], json({{"type", "enabled"}, {"budget_tokens", 2048}}));
    // The thinking budget is added on top of the room for the answer: the default 1024 plus 2048
    // makes 3072, so thinking does not eat into the reply.
    EXPECT_EQ(enabled["max_tokens"], 3072);
    // The temperature of 0.7 was asked for, but is left out while thinking is on.
    EXPECT_FALSE(enabled.contains("temperature"));
    EXPECT_EQ(enabled["system"], "A\n\nB");
    EXPECT_EQ(enabled["messages"], json::parse(R"([{"role":"user","content":"Вопрос"}])"));
    const json adaptive = anthropic::request_body("m", request({}, 500), true, ThinkingMode::Adaptive, true);
    // The caller's own limit is raised in the same way, 500 + 2048 = 2548, although the adaptive
    // mode sends no budget of its own.
    EXPECT_EQ(adaptive["max_tokens"], 2548);
    EXPECT_EQ(adaptive["output_config"], json({{"effort", "medium"}}));
    EXPECT_EQ(adaptive["stream"], true);
    const json off = anthropic::request_body("m", request(0.7f), false, ThinkingMode::Off, true);
    // The dumped text is searched because the digits themselves matter: 0.7f widened to double is
    // not 0.7, and this is how it goes out.
    EXPECT_EQ(off.dump().find("\"temperature\":0.699999988079071") != std::string::npos, true) << off.dump();
    EXPECT_EQ(off["max_tokens"], 1024);
    ChatRequest only_system;
    only_system.messages = {{MsgRole::System, "S"}};
    // Without a user message the field is still present as an empty array, not null or missing.
    EXPECT_EQ(anthropic::request_body("m", only_system, false, ThinkingMode::Off, true)["messages"], json::array());
}

// The first refusal turns adaptive into enabled, the second turns thinking off. The third
// complains of the temperature, which would earn a retry had it come first, but the limit of three
// requests is reached, so the fourth scripted reply stays unused.
TEST(AnthropicGatewayTest, RefusedThinkingStepsDownAndGivesUpAfterThreeRequests) {
    AnthropicBed bed;
    bed.fake.script(kMessages, {test::anthropic_error(400, "invalid_request_error", "thinking: use output_config instead"),
                                test::anthropic_error(400, "invalid_request_error", "thinking is not supported"),
                                test::anthropic_error(400, "invalid_request_error", "temperature is not supported"),
                                test::anthropic_message({{{"type", "text"}, {"text", "never"}}})});
    auto answer = bed.run(bed.gateway("claude-next", true)->complete(request(0.5f)));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), CoreError::Kind::Model);
    // After the last step the caller gets a general text instead of the provider's own last
    // message.
    EXPECT_EQ(answer.error().detail(), "Anthropic: модель отвергла параметры запроса");
    const auto bodies = bed.bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["thinking"], json({{"type", "adaptive"}}));
    EXPECT_EQ(bodies[1]["thinking"], json({{"type", "enabled"}, {"budget_tokens", 2048}}));
    EXPECT_FALSE(bodies[2].contains("thinking"));
    // With thinking gone the requested temperature returns. 0.5 is exact in float and double
    // alike, so a direct comparison works here, unlike with 0.7.
    EXPECT_EQ(bodies[2]["temperature"], 0.5);
    const auto sent = bed.fake.requests_to(kMessages)[0];
    EXPECT_EQ(sent.header("x-api-key"), "ant-key");
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    // The key travels in x-api-key alone; an absent header reads as an empty string.
    EXPECT_EQ(sent.header("authorization"), "");
}

// A refusal that names the temperature is retried without it, while an empty 400 and a 401 end
// after one request. The HTML body of the 401 is replaced by a hint instead of being quoted. In an
// answer the text blocks are joined, "Да" and "!" giving "Да!", and the thinking block is passed
// over.
TEST(AnthropicGatewayTest, RefusalsAndAnswers) {
    struct Case {
        const char* name;
        std::vector<test::FakeReply> replies;
        std::optional<std::string> text;  // none: fails with `failure`
        std::string failure;
        // Tells a retry from an immediate failure, which the answer alone would not show.
        std::size_t requests;
    };
    const Case cases[] = {
        {"temperature dropped once", {test::anthropic_error(400, "x", "temperature: unsupported"),
                                      test::anthropic_message({{{"type", "thinking"}, {"thinking", "..."}},
                                                               {{"type", "text"}, {"text", "Да"}},
                                                               {{"type", "text"}, {"text", "!"}}})},
         "Да!", "", 2},
        {"400 with an empty body", {test::text_reply(400, "")}, std::nullopt, "Anthropic 400 Bad Request: ", 1},
        {"401 with the hint", {test::text_reply(401, "<html>denied</html>", "text/html")}, std::nullopt,
         "Anthropic 401 Unauthorized: провайдер закрыл доступ — проверьте ключ; если ключ верный, провайдер не "
         "пускает с этого адреса или из этого региона",
         1},
        {"no text block", {test::anthropic_message({{{"type", "tool_use"}}})}, std::nullopt, "пустой ответ", 1},
    };
    for (const auto& c : cases) {
        AnthropicBed bed;
        bed.fake.script(kMessages, c.replies);
        // Every row asks for a temperature, so its absence from a second body proves that the
        // gateway dropped it.
        auto answer = bed.run(bed.gateway()->complete(request(0.2f)));
        test::expect_answer(answer, c.text, c.failure, c.name);
        if (answer.ok()) {
            EXPECT_EQ(answer->model, "claude-fake") << c.name;
        }
        EXPECT_EQ(bed.fake.requests_to(kMessages).size(), c.requests) << c.name;
        if (c.requests == 2) {
            EXPECT_FALSE(bed.bodies()[1].contains("temperature")) << c.name;
        }
    }
    AnthropicBed bed;
    // Creating the gateway succeeds even with line breaks in the key; the failure comes from the
    // call itself and has the network kind, as if the request could not be made.
    auto broken_key = bed.run(bed.gateway("m", false, "key\r\nX-Evil: 1")->complete(request()));
    ASSERT_FALSE(broken_key.ok());
    EXPECT_EQ(broken_key.error().kind(), CoreError::Kind::Network);
    EXPECT_TRUE(bed.fake.requests().empty()) << "nothing is sent with a key that cannot be a header";
}

// Unlike a plain answer, a stream that ends without text succeeds with an empty one.
TEST(AnthropicGatewayTest, StreamEvents) {
    using K = StreamPiece::Kind;
    struct Case {
        const char* name;
        std::vector<std::string> body;
        std::vector<StreamPiece> pieces;
        std::optional<std::string> text;
        std::string failure;
    };
    // In the second row three events carry a text delta and just "a" arrives: the "ping" name
    // overrides the type in the data, and the trailing "x" spoils the JSON, so that event is
    // skipped without failing the stream. In the error row, text already delivered stays delivered
    // although the answer then fails.
    const Case cases[] = {
        {"thinking, text and the model",
         {test::anthropic_event("message_start", {{"message", {{"model", "claude-served"}}}}),
          test::anthropic_thinking_delta("хм"), test::anthropic_text_delta("При"), test::anthropic_event("ping", json::object()),
          test::anthropic_text_delta("вет"), test::anthropic_event("message_stop", json::object())},
         {{K::Reasoning, "хм"}, {K::Text, "При"}, {K::Text, "вет"}}, "Привет", ""},
        {"type from the data when no event name; the name wins when both",
         {"data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"a\"}}\n\n",
          "event: ping\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"b\"}}\n\n",
          "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"c\"}} x\n\n"},
         {{K::Text, "a"}}, "a", ""},
        {"no text at all", {test::anthropic_event("message_stop", json::object())}, {}, "", ""},
        {"error event with a message",
         {test::anthropic_text_delta("x"), test::anthropic_event("error", {{"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}})},
         {{K::Text, "x"}}, std::nullopt, "Anthropic: Overloaded"},
        {"error event without a message", {test::anthropic_event("error", {{"error", {{"type", "api_error"}}}})}, {},
         std::nullopt, "Anthropic: ошибка потока"},
    };
    for (const auto& c : cases) {
        AnthropicBed bed;
        bed.fake.script(kMessages, {test::event_stream(c.body)});
        // A fresh list per row, filled by the callback while the stream runs, so it can be checked
        // even when the final answer is an error.
        std::vector<StreamPiece> pieces;
        auto answer = bed.run(bed.gateway()->stream(request(), [&](StreamPiece p) { pieces.push_back(p); }));
        EXPECT_EQ(pieces, c.pieces) << c.name;
        test::expect_answer(answer, c.text, c.failure, c.name);
    }
    AnthropicBed bed;
    bed.fake.script(kMessages, {test::event_stream(
                                   {test::anthropic_event("message_start", {{"message", {{"model", "claude-served"}}}})})});
    auto answer = bed.run(bed.gateway()->stream(request(), [](StreamPiece) {}));
    ASSERT_TRUE(answer.ok());
    // The name the server reports in message_start replaces the configured "claude-fake".
    EXPECT_EQ(answer->model, "claude-served");
}

TEST(AnthropicGatewayTest, StalledStreamFailsAfterTheIdleLimit) {
    using namespace std::chrono_literals;
    AnthropicBed bed;
    // One piece of text arrives before the silence, so what is tested is a stall in the middle of
    // an answer, not a missing reply.
    bed.fake.script(kMessages, {test::event_stream({test::anthropic_text_delta("на")}, /*stall=*/true)});
    auto gateway = bed.gateway();
    // The two spans bracket the limit: the stream has to be alive after 179 seconds and to have
    // failed one second later, which puts the limit at 180 seconds.
    auto [answer, alive] = bed.stall_stream(*gateway, request(), 179s, 1s);
    EXPECT_TRUE(alive);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), CoreError::Kind::Network);
}

TEST(AnthropicGatewayTest, ModelListIsOnePage) {
    AnthropicBed bed;
    // The replies are used up in order by the three calls below, so moving a call changes what it
    // receives.
    bed.fake.script("GET /v1/models", {test::model_list({"claude-a", "claude-b"}), test::json_reply(200, {{"has_more", false}}),
                                       test::text_reply(200, "not json")});
    auto gateway = bed.gateway();
    EXPECT_EQ(*bed.run(gateway->list_models()), (std::vector<std::string>{"claude-a", "claude-b"}));
    // A JSON object without a list of models counts as an empty list, not as an error.
    EXPECT_TRUE(bed.run(gateway->list_models())->empty());
    auto broken = bed.run(gateway->list_models());
    ASSERT_FALSE(broken.ok());
    // A reply that is not JSON is reported as a network failure even though its status is 200.
    EXPECT_EQ(broken.error().kind(), CoreError::Kind::Network);
    EXPECT_EQ(bed.fake.requests()[0].target, "/v1/models?limit=100");
    EXPECT_EQ(gateway->label(), "Anthropic · claude-fake");
}

}  // namespace
}  // namespace vrk::gateway
