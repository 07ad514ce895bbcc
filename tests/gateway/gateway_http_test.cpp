// What every provider gateway shares: the HTTP client built from the proxy
// settings (the tunnel, the bypass list, an address that cannot be read), the
// demo gateway, the default stream, and the hints for refused requests.
#include <gtest/gtest.h>

#include "core/gateway/demo_gateway.hpp"
#include "core/gateway/error_hints.hpp"
#include "core/gateway/openai/openai_gateway.hpp"
#include "core/text/unicode.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/support/connect_proxy.hpp"

namespace vrk::gateway {
namespace {

// Checks gateway behaviour that does not hang on one provider's protocol: proxy use, the demo
// echo, the stream inherited from the base class and the wording of errors. `ask` builds the
// one-message request these tests start from. Tests that run a coroutine build a GatewayBed and
// wait for the result with bed.run, even where the fake is not contacted, because the bed owns the
// runtime. The hint tests call plain functions on tables of input and need no bed.
ChatRequest ask(std::string text) {
    ChatRequest request;
    request.messages = {{MsgRole::User, std::move(text)}};
    return request;
}

TEST(GatewayProxy, TunnelsThroughTheProxyUnlessTheHostIsBypassed) {
    test::GatewayBed bed;
    test::ConnectProxy proxy;
    // The test counts on this one reply being served to the request of each row.
    bed.fake.script("POST /v1/chat/completions", {test::openai_answer("через прокси")});
    const std::string target = "127.0.0.1:" + std::to_string(bed.fake.port());
    struct Case {
        const char* name;
        ProxySettings settings;
        std::size_t tunnels;
    };
    const Case cases[] = {
        {"proxy without a scheme, blanks around", {"  127.0.0.1:" + std::to_string(proxy.port()) + "  ", std::nullopt}, 1},
        {"bypassed host goes direct", {"http://127.0.0.1:" + std::to_string(proxy.port()), " localhost,127.0.0.1 "}, 0},
        {"blank proxy ignores the bypass list", {"   ", "127.0.0.1"}, 0},
    };
    // The proxy outlives the loop and its list of targets keeps growing, so a row is judged by how
    // many entries it added.
    std::size_t before = 0;
    for (const auto& c : cases) {
        auto gateway = OpenAiGateway::create(bed.fake.origin() + "/v1", "k", "m", false, c.settings, bed.clock);
        ASSERT_TRUE(gateway.ok()) << c.name;
        auto answer = bed.run((*gateway)->complete(ask("да?")));
        ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().text();
        EXPECT_EQ(answer->text, "через прокси") << c.name;
        const auto targets = proxy.targets();
        EXPECT_EQ(targets.size() - before, c.tunnels) << c.name;
        if (c.tunnels) {
            // Checked only for a row that tunnelled: after a direct one the last entry belongs to
            // an earlier row.
            EXPECT_EQ(targets.back(), target) << c.name;
        }
        before = targets.size();
    }
}

TEST(GatewayProxy, AnUnreadableProxyFailsTheConstructor) {
    // An unsupported scheme, an IPv6 bracket that is never closed, and a port above 65535.
    for (const char* address : {" ftp://proxy.local:21 ", "http://[::1:8080", "http://host:99999"}) {
        auto gateway = OpenAiGateway::create("https://api.example.com/v1", "k", "m", false, {address, std::nullopt});
        ASSERT_FALSE(gateway.ok()) << address;
        EXPECT_EQ(gateway.error().kind(), CoreError::Kind::Model);
        const std::string trimmed(text::trim(address));
        // rfind with position 0 is a prefix test: the message must quote the address without its
        // outer blanks, while the reason after the colon is left open.
        EXPECT_EQ(gateway.error().detail().rfind("прокси «" + trimmed + "»: ", 0), 0u)
            << gateway.error().detail();
    }
}

TEST(DemoGatewayTest, EchoesTheLastQuestionAndStreamsItWhole) {
    test::GatewayBed bed;
    DemoGateway demo;
    std::string long_question;
    // 250 letters go in and 200 come back. The cut counts characters, not bytes: in UTF-8 this
    // letter takes two, so the echoed part is 400 bytes long.
    for (int i = 0; i < 250; ++i) long_question += "ж";
    ChatRequest request = ask("первый");
    request.messages.push_back({MsgRole::Assistant, "ответ"});
    request.messages.push_back({MsgRole::User, long_question});
    std::vector<StreamPiece> pieces;
    auto answer = bed.run(demo.stream(std::move(request), [&](StreamPiece p) { pieces.push_back(p); }));
    ASSERT_TRUE(answer.ok());
    std::string expected = "(демо-ответ) Получил вопрос: ";
    for (int i = 0; i < 200; ++i) expected += "ж";
    EXPECT_EQ(answer->text, expected);
    EXPECT_EQ(answer->model, "echo");
    // The whole dialogue is reported as sent, though only its last question is echoed.
    EXPECT_EQ(answer->sent.size(), 3u);
    EXPECT_EQ(pieces, (std::vector<StreamPiece>{{StreamPiece::Kind::Text, expected}}));
    // With no messages there is no question to echo, and the bare prefix is a valid answer.
    EXPECT_EQ(bed.run(demo.complete(ChatRequest{}))->text, "(демо-ответ) Получил вопрос: ");
    EXPECT_TRUE(bed.run(demo.list_models())->empty());
}

TEST(DefaultStream, AFailingCompleteCallsNothing) {
    // stream is not overridden, so the call below runs the base class's version on top of this
    // complete.
    struct Refusing final : LlmGateway {
        std::string label() const override { return "x"; }
        boost::asio::awaitable<Result<AskResult>> complete(ChatRequest) override { co_return CoreError::model("нет"); }
    };
    test::GatewayBed bed;
    Refusing refusing;
    int calls = 0;
    auto answer = bed.run(refusing.stream(ask("?"), [&](StreamPiece) { ++calls; }));
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(calls, 0);
}

TEST(GatewayErrorHints, WebPagesBodiesAndBillingKinds) {
    std::string cyrillic;
    // 1000 bytes in all. The expected cut at 600 bytes falls after the 300th letter, so no letter
    // is split.
    for (int i = 0; i < 500; ++i) cyrillic += "б";
    // A body counts as a web page by its start, whatever the letter case and leading blank lines,
    // and then the status picks the wording. Other bodies, XML included, come back as they are, up
    // to the length limit.
    const struct {
        std::uint16_t status;
        std::string body;
        std::string hint;
    } hints[] = {
        {404, "\n\n  <!DOCTYPE html><html>", "по этому адресу нет API — проверьте адрес шлюза (обычно оканчивается на /v1; у OpenRouter — /api/v1)"},
        {502, "<HTML><body>Bad gateway</body></HTML>", "вместо API ответил сайт — проверьте адрес шлюза"},
        {403, "<html>", "провайдер закрыл доступ — проверьте ключ; если ключ верный, провайдер не пускает с этого адреса или из этого региона"},
        {401, R"({"error":"bad key"})", R"({"error":"bad key"})"},
        {500, "<?xml version=\"1.0\"?><error/>", "<?xml version=\"1.0\"?><error/>"},
        {500, cyrillic, cyrillic.substr(0, 600)},
        {500, "", ""},
    };
    for (const auto& h : hints) EXPECT_EQ(describe_gateway_error(h.status, h.body), h.hint) << h.body.substr(0, 40);

    // The order of the checks matters: the first text holds both 429 and "credits", and payment
    // must win over limit.
    const struct {
        const char* text;
        std::optional<std::string> kind;
    } kinds[] = {
        {"429: insufficient credits", "payment"},
        {"Anthropic 429 Too Many Requests", "limit"},
        {"Error: UNAUTHORIZED", "auth"},
        {"ключ не подошёл", "auth"},
        {"Недостаточно средств на счёте", "payment"},
        {"модель думает", std::nullopt},
    };
    for (const auto& k : kinds) {
        const auto hint = classify_billing_error(k.text);
        EXPECT_EQ(hint ? std::optional(hint->kind) : std::nullopt, k.kind) << k.text;
    }
    EXPECT_EQ(classify_billing_error("quota")->text,
              "у модели превышен лимит запросов — подождите минуту или переключите модель");
}

}  // namespace
}  // namespace vrk::gateway
