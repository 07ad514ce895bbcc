// GigaChat's two answering operations and the sending they share: a fresh
// token before every attempt, and pauses of 2, 4 and 8 seconds when the
// account's one-request-at-a-time limit answers 429.
#include <cmath>

#include "core/gateway/chat_stream.hpp"
#include "core/gateway/gateway_http.hpp"
#include "core/gateway/gigachat/answer.hpp"
#include "core/gateway/gigachat/gigachat_gateway.hpp"

namespace vrk::gateway {
namespace {

// Counts the first try too: four requests with three pauses between them, 14 seconds of waiting at
// most.
constexpr int kAttempts = 4;
constexpr std::chrono::seconds kFirstPause{2};

boost::asio::awaitable<CoreError> refusal(net::HttpResponse& response) { return refusal_error("GigaChat ", response); }

bool success(int status) { return status >= 200 && status <= 299; }

}  // namespace

// Unlike an optional field, the token limit and temperature are always present, with defaults
// standing in for values the request leaves out.
json::Value gigachat::chat_body(const std::string& model, const ChatRequest& request, bool stream) {
    json::Value body = json::Value::object();
    body["model"] = model;
    body["messages"] = Msg::to_value(request.messages);
    body["max_tokens"] = request.max_tokens.value_or(kDefaultMaxTokens);
    const double temperature = request.temperature.value_or(kDefaultTemperature);
    // NaN and infinity cannot be written as JSON numbers, so null takes their place.
    body["temperature"] = std::isfinite(temperature) ? json::Value(temperature) : json::Value(nullptr);
    if (stream) body["stream"] = true;
    return body;
}

// Any status but 429 is handed back as it came, refusals included, so the caller must check for
// success before reading an answer.
boost::asio::awaitable<Result<net::HttpResponse>> GigaChatGateway::send(const json::Value& body) {
    auto pause = kFirstPause;
    for (int attempt = 0;; ++attempt) {
        // Asked for inside the loop because a token may come too close to its expiry during the
        // pauses; otherwise the cached one is returned without a request.
        auto token = co_await access_token();
        if (!token) co_return std::move(token).error();
        net::HttpRequest request{"POST",
                                 gigachat_endpoint(model_),
                                 {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}},
                                 body.dump()};
        auto response = co_await client_->send(std::move(request));
        if (!response) co_return std::move(response).error();
        if (response->status() != 429) co_return std::move(response);
        // Tested before the pause, so the last 429 fails at once instead of waiting for an attempt
        // that will not come.
        if (attempt == kAttempts - 1)
            co_return CoreError::model(
                "GigaChat: превышен лимит запросов (во Freemium — один запрос за раз). Попробуйте через минуту");
        { auto discarded = std::move(*response); }  // dropped unread before the pause
        co_await clock_->sleep(pause);
        pause *= 2;
    }
}

boost::asio::awaitable<Result<AskResult>> GigaChatGateway::complete(ChatRequest request) {
    // Taken before sending, so the reported latency includes the token exchange and any pauses
    // after a 429.
    const auto start = clock_->now();
    const json::Value body = gigachat::chat_body(model_, request, false);
    auto response = co_await send(body);
    if (!response) co_return std::move(response).error();
    if (!success(response->status())) co_return co_await refusal(*response);
    auto read = co_await response->read_all();
    if (!read) co_return std::move(read).error();
    auto answer = gigachat::Answer::from_json(*read);
    if (!answer)
        co_return body_decoding_error(answer.error().detail());
    // The check protects front() below; when there are several choices, only the first is used.
    if (answer->choices.empty()) co_return CoreError::model("пустой ответ");
    // The messages can be moved out here because the body was built from them earlier and they are
    // not needed again.
    co_return AskResult{std::move(answer->choices.front().message.content), answer->model.value_or(model_),
                        latency_ms(clock_->now() - start), std::move(request.messages)};
}

// The callback is held by reference across suspensions, so it must outlive the whole operation.
boost::asio::awaitable<Result<AskResult>> GigaChatGateway::stream(ChatRequest request, const OnPiece& on_piece) {
    const auto start = clock_->now();
    const json::Value body = gigachat::chat_body(model_, request, true);
    auto response = co_await send(body);
    if (!response) co_return std::move(response).error();
    // Judged before the stream is read, since a refusal's body is meant for the error text and not
    // for the event reader.
    if (!success(response->status())) co_return co_await refusal(*response);
    auto streamed = co_await read_chat_stream(*response, on_piece);
    if (!streamed) co_return std::move(streamed).error();
    co_return AskResult{std::move(streamed->text), streamed->model.value_or(model_), latency_ms(clock_->now() - start),
                        std::move(request.messages)};
}

}  // namespace vrk::gateway
