// The organisation-model gateway against a fake organisation server: the
// request body it posts, how it reads the server's answers, and its one
// immediate retry when the server could not be reached.
#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <cmath>
#include <thread>

#include "app/org_models/org_model_calls.hpp"
#include "tests/org_models/org_models_bed.hpp"
#include "tests/support/log_capture.hpp"

namespace vrk::test {
namespace {

const std::string kLlm = "POST /v1/llm";

// One message of each role, so a single request shows how all three role names are written.
gateway::ChatRequest question() {
    gateway::ChatRequest request;
    request.messages = {{gateway::MsgRole::System, "Ты помощник"}, {gateway::MsgRole::User, "Вопрос"},
                        {gateway::MsgRole::Assistant, "Ответ"}};
    return request;
}

TEST(OrgModelGateway, RequestBody) {
    auto request = question();
    auto body = org_models::OrgModelGateway::request_body(request);
    // Compares the whole object: unset limits are sent as null, fast as false, and an unset task
    // leaves no key at all.
    EXPECT_EQ(body, (nlohmann::json{{"request",
                                     {{"messages",
                                       {{{"role", "system"}, {"content", "Ты помощник"}},
                                        {{"role", "user"}, {"content", "Вопрос"}},
                                        {{"role", "assistant"}, {"content", "Ответ"}}}},
                                      {"maxTokens", nullptr},
                                      {"temperature", nullptr},
                                      {"fast", false}}}}));
    request.task = "summary";
    request.max_tokens = 500;
    request.temperature = 0.3f;
    request.fast = true;
    body = org_models::OrgModelGateway::request_body(request)["request"];
    EXPECT_EQ(body["task"], "summary");
    EXPECT_EQ(body["maxTokens"], 500);
    // 0.3f has no exact binary form; widened to double it is 0.30000001192092896. The float is
    // passed on as it is, without rounding back to 0.3.
    EXPECT_EQ(body["temperature"].get<double>(), 0.30000001192092896);
    EXPECT_TRUE(body["fast"].get<bool>());
    // JSON has no NaN, so it must become null in the value itself, the same as a temperature that
    // was not set.
    request.temperature = std::nanf("");
    EXPECT_TRUE(org_models::OrgModelGateway::request_body(request)["request"]["temperature"].is_null());
}

TEST(OrgModelGateway, AnswersOfTheServer) {
    struct Case {
        FakeReply reply;
        std::optional<std::string> text;  // none: a model failure with `failure`
        std::string failure;
        std::string model;
    };
    // A usable text wins even when an error field stands beside it. Without one, an error gives
    // its message or a general sentence, and a blank text, a text that is no string or a body that
    // is no object counts as an empty answer. A missing model gets the default name, while an
    // empty one stays empty.
    const std::vector<Case> cases = {
        {json_reply(200, {{"text", "ok"}}), "ok", "", "модель организации"},
        {json_reply(200, {{"text", "ok"}, {"model", ""}}), "ok", "", ""},
        {json_reply(200, {{"error", "x"}, {"text", "ok"}, {"model", "m"}}), "ok", "", "m"},
        {json_reply(200, {{"error", true}, {"message", "limit"}}), std::nullopt, "limit", ""},
        {json_reply(200, {{"error", "x"}}), std::nullopt, "модель не ответила", ""},
        {json_reply(200, {{"text", "   "}}), std::nullopt, "пустой ответ", ""},
        {json_reply(200, {{"text", 5}}), std::nullopt, "пустой ответ", ""},
        {json_reply(200, "ok"), std::nullopt, "пустой ответ", ""},
        {json_reply(200, nlohmann::json::array()), std::nullopt, "пустой ответ", ""},
        {json_reply(503, {{"message", "error sending request for url (https://api.model.ru/v1/chat): connection refused"}}),
         std::nullopt,
         "сервер организации не смог связаться с моделью (api.model.ru): соединение отклонено. Повторите вопрос через "
         "минуту; если ошибка держится — сообщите администратору: проверить прокси моделей и «Запросы приложений» в "
         "консоли. Подробно: error sending request for url (https://api.model.ru/v1/chat): connection refused",
         ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh bed for each case, so the count of posts below belongs to that case alone.
        OrgModelsBed bed;
        bed.fake.script(kLlm, {cases[i].reply});
        org_models::OrgModelGateway gateway(bed.link(), "Синий Лес");
        auto answer = bed.run(gateway.complete(question()));
        expect_answer(answer, cases[i].text, cases[i].failure, "case " + std::to_string(i));
        if (answer) {
            EXPECT_EQ(answer->model, cases[i].model);
            // The answer also carries the messages that were sent, unchanged and in order.
            EXPECT_EQ(answer->sent, question().messages);
        }
        // Any answer from the server, the 503 included, is final: only a server out of reach is
        // asked again.
        EXPECT_EQ(bed.fake.requests_to(kLlm).size(), 1u) << "case " << i;
    }
}

// An HTTP server that drops the first connection unanswered and answers the
// rest with one JSON body: a server that was out of reach for a moment.
class FlakyServer {
public:
    // Port 0 lets the system pick a free port. Listening starts before the thread does, so a
    // client may connect as soon as the constructor returns and waits in the backlog until serve
    // accepts it.
    explicit FlakyServer(std::string body) : body_(std::move(body)) {
        acceptor_.open(boost::asio::ip::tcp::v4());
        acceptor_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        thread_ = std::thread([this] { serve(); });
    }
    ~FlakyServer() {
        // serve blocks in accept, so stop_ is set first and a connection is then made to wake it.
        // It sees stop_ and returns without counting that connection; the other way round it could
        // go back to waiting and the join would hang.
        stop_ = true;
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stop_) {
            boost::asio::ip::tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec || stop_) return;
            // Leaving the loop body destroys the socket, which closes the connection with nothing
            // read or written.
            if (++connections_ == 1) continue;  // closed unanswered
            std::string head;
            boost::asio::read_until(socket, boost::asio::dynamic_buffer(head), "\r\n\r\n", ec);
            const auto at = head.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", and stoul stops at the line's end. Without
            // the header the body is taken as empty.
            const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            // read_until may read past the blank line, so part of the body can already be in head.
            // With a length of 50 and 20 body bytes there, 30 are left to read.
            const std::size_t have = head.size() - (head.find("\r\n\r\n") + 4);
            std::string rest(length > have ? length - have : 0, '\0');
            // The request is read to its end before the reply, since closing a socket with unread
            // data can reset the connection and lose the answer.
            if (!rest.empty()) boost::asio::read(socket, boost::asio::buffer(rest), ec);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            boost::asio::write(socket, boost::asio::buffer(reply), ec);
        }
    }

    std::string body_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    std::atomic<bool> stop_{false};
    // Raised on the server's thread and read from the test's, hence atomic.
    std::atomic<int> connections_{0};
    std::thread thread_;
};

TEST(OrgModelGateway, UnreachableServerIsAskedOnceMoreAtOnce) {
    OrgModelsBed bed;
    LogCapture log("model");
    FlakyServer server(R"({"text":"ответ"})");
    org_models::OrgModelGateway gateway(bed.link(server.base()), "Синий Лес");
    auto answer = bed.run(gateway.complete(question()));
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(answer->text, "ответ");
    // The dropped connection and the one repeat that was answered.
    EXPECT_EQ(server.connections(), 2);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("info модель организации: сервер «Ворны» недоступен (" + server.base()))
        << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with(" — повторяю"));
    // The bed's clock recorded no pause, so the repeat came without a delay.
    EXPECT_TRUE(bed.clock->pauses().empty());
}

TEST(OrgModelGateway, TwiceUnreachableFailsOnceAndATimeoutIsNotRepeated) {
    OrgModelsBed bed;
    LogCapture log("model");
    const std::string closed = "https://127.0.0.1:" + std::to_string(GatewayBed::closed_port());
    org_models::OrgModelGateway gateway(bed.link(closed), "");
    // An empty organisation name leaves the label with its separator and nothing after it.
    EXPECT_EQ(gateway.label(), "Модель организации · ");
    auto answer = bed.run(gateway.complete(question()));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), CoreError::Kind::Model);
    EXPECT_TRUE(answer.error().detail().starts_with("сервер «Ворны» недоступен (" + closed)) << answer.error().detail();
    // The failure after the repeat adds no line of its own; the caller learns of it from the
    // answer.
    EXPECT_EQ(log.lines().size(), 1u);

    // A server that stays silent past the five minutes: no second post.
    OrgModelsBed silent;
    silent.fake.script(kLlm, {FakeReply{200, {}, {}, true}});
    org_models::OrgModelGateway slow(silent.link(), "S");
    auto running = silent.start(slow.complete(question()));
    silent.clock->wait_for_watches(2);  // the head came: the body is being waited for
    // One second past the limit of 300 s that the failure text names.
    silent.clock->advance(std::chrono::seconds(301));
    auto late = running.get();
    ASSERT_FALSE(late.ok());
    // The answer began, so the limit cut its reading short.
    EXPECT_EQ(late.error().detail(), "ответ сервера не дочитан за 300 с");
    // The server had taken the question, so running out of time must not post it again.
    EXPECT_EQ(silent.fake.requests_to(kLlm).size(), 1u);
}

}  // namespace
}  // namespace vrk::test
