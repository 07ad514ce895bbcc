// GigaChat's two answering operations and the sending they share: a fresh
// token before every attempt, and pauses of 2, 4 and 8 seconds when the
// account's one-request-at-a-time limit answers 429.
#include <cmath>

#include "core/gateway/chat_stream.hpp"
#include "core/gateway/error_hints.hpp"
#include "core/gateway/gigachat/answer.hpp"
#include "core/gateway/gigachat/gigachat_gateway.hpp"
#include "core/net/status_reason.hpp"

namespace vrk::gateway {
namespace {

constexpr int kAttempts = 4;
constexpr std::chrono::seconds kFirstPause{2};

boost::asio::awaitable<CoreError> refusal(net::HttpResponse& response) {
    auto read = co_await response.read_all();
    const std::string text = read ? std::move(read).value() : std::string();
    const int status = response.status();
    co_return CoreError::model("GigaChat " + std::to_string(status) + " " + std::string(net::status_reason(status)) +
                               ": " + describe_gateway_error(static_cast<std::uint16_t>(status), text));
}

bool success(int status) { return status >= 200 && status <= 299; }

}  // namespace

json::Value gigachat::chat_body(const std::string& model, const ChatRequest& request, bool stream) {
    json::Value body = json::Value::object();
    body["model"] = model;
    body["messages"] = Msg::to_value(request.messages);
    body["max_tokens"] = request.max_tokens.value_or(kDefaultMaxTokens);
    const double temperature = request.temperature.value_or(kDefaultTemperature);
    body["temperature"] = std::isfinite(temperature) ? json::Value(temperature) : json::Value(nullptr);
    if (stream) body["stream"] = true;
    return body;
}

boost::asio::awaitable<Result<net::HttpResponse>> GigaChatGateway::send(const json::Value& body) {
    auto pause = kFirstPause;
    for (int attempt = 0;; ++attempt) {
        auto token = co_await access_token();
        if (!token) co_return std::move(token).error();
        net::HttpRequest request{"POST",
                                 gigachat_endpoint(model_),
                                 {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}},
                                 body.dump()};
        auto response = co_await client_->send(std::move(request));
        if (!response) co_return std::move(response).error();
        if (response->status() != 429) co_return std::move(response);
        if (attempt == kAttempts - 1)
            co_return CoreError::model(
                "GigaChat: превышен лимит запросов (во Freemium — один запрос за раз). Попробуйте через минуту");
        { auto discarded = std::move(*response); }  // dropped unread before the pause
        co_await clock_->sleep(pause);
        pause *= 2;
    }
}

boost::asio::awaitable<Result<AskResult>> GigaChatGateway::complete(ChatRequest request) {
    const auto start = clock_->now();
    const json::Value body = gigachat::chat_body(model_, request, false);
    auto response = co_await send(body);
    if (!response) co_return std::move(response).error();
    if (!success(response->status())) co_return co_await refusal(*response);
    auto read = co_await response->read_all();
    if (!read) co_return std::move(read).error();
    auto answer = gigachat::Answer::from_json(*read);
    if (!answer)
        co_return CoreError::network(NetworkFailure{{"error decoding response body", answer.error().detail()}});
    if (answer->choices.empty()) co_return CoreError::model("пустой ответ");
    AskResult result;
    result.text = answer->choices.front().message.content;
    result.model = answer->model.value_or(model_);
    result.sent = std::move(request.messages);
    result.latency_ms = latency_ms(clock_->now() - start);
    co_return result;
}

boost::asio::awaitable<Result<AskResult>> GigaChatGateway::stream(ChatRequest request, const OnPiece& on_piece) {
    const auto start = clock_->now();
    const json::Value body = gigachat::chat_body(model_, request, true);
    auto response = co_await send(body);
    if (!response) co_return std::move(response).error();
    if (!success(response->status())) co_return co_await refusal(*response);
    auto streamed = co_await read_chat_stream(*response, on_piece);
    if (!streamed) co_return std::move(streamed).error();
    AskResult result;
    result.text = std::move(streamed->text);
    result.model = streamed->model.value_or(model_);
    result.sent = std::move(request.messages);
    result.latency_ms = latency_ms(clock_->now() - start);
    co_return result;
}

}  // namespace vrk::gateway
