/*
 * Runs chats against an OpenAI-compatible server. `complete` and `stream` both build a body, pass
 * it to `send` and turn the response into an AskResult; one reads the whole body, the other gives
 * the response and the callback to the stream reader. The retry loop lives in `send`, which pauses
 * on the gateway's clock or adjusts the body between attempts and returns a response only for a
 * 2xx status. `list_models` goes to the client directly, without that loop.
 */
#include "core/gateway/openai/openai_gateway.hpp"

#include <optional>

#include "core/net/status_reason.hpp"
#include "core/gateway/error_hints.hpp"
#include "core/gateway/gateway_http.hpp"
#include "core/gateway/chat_stream.hpp"
#include "core/gateway/openai/answer.hpp"
#include "core/gateway/openai/body_options.hpp"
#include "core/gateway/openai/chat_body.hpp"
#include "core/log/module_log.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {
namespace {

constexpr std::string_view kYandexApiHost = "llm.api.cloud.yandex.net";
constexpr std::string_view kYandexIamPrefix = "t1.";

// Bounds the whole loop in `send`, where connection retries, rate-limit waits and body changes all
// use up attempts. When both smaller limits below are spent, four of the eight attempts remain.
constexpr int kMaxAttempts = 8;
constexpr int kConnectRetries = 2;
constexpr int kRateLimitWaits = 2;

// The wait a "Retry-After" header asks for, in whole seconds, clamped to 1–10
// so that a provider cannot hold the user for minutes; none when the header
// is not a plain number of seconds (a date, say).
std::optional<int> retry_after_seconds(const std::optional<std::string>& header) {
    if (!header) return std::nullopt;
    // A tab or a non-ASCII byte anywhere rejects the header, even where trimming might have
    // removed it.
    for (unsigned char c : *header)
        if (c < 0x20 || c > 0x7e) return std::nullopt;
    std::string_view value = text::trim(*header);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    int seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // The cap keeps a long row of digits from overflowing and does not alter the result, being
        // above the final maximum. "120" goes 1, 12, 100 and ends as 10; "0" ends as 1.
        seconds = std::min(seconds * 10 + (c - '0'), 100);
    }
    return std::clamp(seconds, 1, 10);
}

// Allows fractions that whole chrono seconds cannot hold: 1.5 becomes 1500 ms.
std::chrono::milliseconds seconds_ms(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace

Result<std::shared_ptr<OpenAiGateway>> OpenAiGateway::create(std::string base_url, std::string api_key,
                                                              std::string model, bool masked,
                                                              const ProxySettings& proxy,
                                                              std::shared_ptr<time::WaitClock> clock) {
    VRK_TRY_ASSIGN(net::HttpOptions options, provider_http_options(proxy, clock));
    auto gateway = std::shared_ptr<OpenAiGateway>(new OpenAiGateway());
    // Read before the options are moved into the client on the next line.
    gateway->clock_ = options.clock;
    gateway->client_ = std::make_shared<net::HttpClient>(std::move(options));
    gateway->base_url_ = openai::normalize_base_url(base_url);
    gateway->api_key_ = std::move(api_key);
    gateway->model_ = std::move(model);
    gateway->masked_ = masked;
    return gateway;
}

std::string OpenAiGateway::label() const { return model_ + " · " + base_url_; }

std::vector<std::pair<std::string, std::string>> OpenAiGateway::headers() const {
    std::vector<std::pair<std::string, std::string>> headers;
    const bool yandex = base_url_.find(kYandexApiHost) != std::string::npos;
    // On the Yandex host a key that starts with the IAM prefix goes as a Bearer token and any
    // other as an Api-Key; every other host gets Bearer.
    const std::string authorization =
        yandex && !api_key_.starts_with(kYandexIamPrefix) ? "Api-Key " + api_key_ : "Bearer " + api_key_;
    // A key that cannot stand in a header leaves the request without authorization instead of
    // failing here.
    if (net::is_header_value(authorization)) headers.emplace_back("authorization", authorization);
    if (yandex && model_.starts_with("gpt://")) {
        const std::string rest = model_.substr(6);
        const std::string folder = rest.substr(0, rest.find('/'));
        if (net::is_header_value(folder)) {
            headers.emplace_back("OpenAI-Project", folder);
            headers.emplace_back("x-folder-id", folder);
        }
    }
    return headers;
}

// Takes the body by value because adjustments to it must last from one attempt to the next.
// `token_limit` is the count to which a refused token option is cut.
boost::asio::awaitable<Result<net::HttpResponse>> OpenAiGateway::send(json::Value body, std::uint32_t token_limit) {
    int attempts = 0;
    int connect_retries = 0;
    int rate_limit_waits = 0;
    for (;;) {
        if (attempts >= kMaxAttempts) co_return CoreError::model("модель отвергла параметры запроса");
        ++attempts;
        // Built anew on each pass: the previous request was moved away, and the body may have
        // changed since.
        net::HttpRequest request{"POST", base_url_ + "/chat/completions", headers(), body.dump()};
        request.headers.emplace_back("content-type", "application/json");
        auto response = co_await client_->send(std::move(request));
        if (!response) {
            // Other transport errors end the call at once, as does a third failure to connect.
            if (net::is_connect_failure(response.error()) && connect_retries < kConnectRetries) {
                ++connect_retries;
                log::module_logger("model")->warn("модель {}: соединение не установилось ({}) — повтор {}", base_url_,
                                                  response.error().text(), connect_retries);
                co_await clock_->sleep(connect_retries == 1 ? seconds_ms(1.5) : seconds_ms(4));
                continue;
            }
            co_return std::move(response).error();
        }
        const int status = response->status();
        if (status >= 200 && status <= 299) co_return std::move(response);
        if (status == 429 && wait_limited_ && rate_limit_waits < kRateLimitWaits) {
            // Without a usable header the first wait is 3 seconds and the second 7, so the counter
            // must be read before it is raised.
            const int seconds = retry_after_seconds(response->header("Retry-After")).value_or(rate_limit_waits == 0 ? 3 : 7);
            ++rate_limit_waits;
            co_await clock_->sleep(std::chrono::seconds(seconds));
            continue;
        }
        // If the error body cannot be read, the text stays empty: no adjustment matches it, and
        // the status is still reported.
        auto read = co_await response->read_all();
        const std::string text = read ? std::move(read).value() : std::string();
        // A changed body goes out again without a pause.
        if (status == 400 && openai::openai_body_options(body, text, token_limit)) continue;
        co_return CoreError::model(net::status_line(status) + ": " +
                                   describe_gateway_error(static_cast<std::uint16_t>(status), text));
    }
}

boost::asio::awaitable<Result<AskResult>> OpenAiGateway::complete(ChatRequest request) {
    const auto start = clock_->now();
    json::Value body = openai::chat_request_body(model_, request, false, reasoning_);
    // The limit leaves out the tokens added for reasoning: by default the body may ask for 9024
    // while 1024 is passed here.
    auto response = co_await send(std::move(body), request.max_tokens.value_or(kDefaultMaxTokens));
    if (!response) co_return std::move(response).error();
    auto read = co_await response->read_all();
    if (!read) co_return std::move(read).error();
    auto answer = openai::Answer::from_json(*read);
    if (!answer) co_return body_decoding_error(answer.error().detail());
    if (answer->choices.empty()) co_return CoreError::model("пустой ответ");
    const auto& first = answer->choices.front();
    // Missing or null content becomes an empty text and so ends in the check below, as does an
    // answer with nothing after the marker.
    std::string text = openai::strip_think(first.message.content.value_or(""));
    // An absent `finish_reason` compares unequal to "length" and gives the plain empty-answer
    // message.
    if (text::trim(text).empty())
        co_return CoreError::model(first.finish_reason == "length"
                                       ? "модель не успела ответить: лимит длины ушёл на рассуждение"
                                       : "пустой ответ");
    // The messages can be moved out now, since the body was built from them earlier. The latency
    // includes the retries and pauses in `send`.
    co_return AskResult{std::move(text), answer->model.value_or(model_), latency_ms(clock_->now() - start),
                        std::move(request.messages), masked_};
}

// `on_piece` is held by reference across suspensions, so the caller's function must outlive the
// awaited operation.
boost::asio::awaitable<Result<AskResult>> OpenAiGateway::stream(ChatRequest request, const OnPiece& on_piece) {
    const auto start = clock_->now();
    json::Value body = openai::chat_request_body(model_, request, true, reasoning_);
    auto response = co_await send(std::move(body), request.max_tokens.value_or(kDefaultMaxTokens));
    if (!response) co_return std::move(response).error();
    auto streamed = co_await read_chat_stream(*response, on_piece);
    if (!streamed) co_return std::move(streamed).error();
    co_return AskResult{openai::strip_think(streamed->text), streamed->model.value_or(model_),
                        latency_ms(clock_->now() - start), std::move(request.messages), masked_};
}

boost::asio::awaitable<Result<std::vector<std::string>>> OpenAiGateway::list_models() {
    // Named first: GCC 12 destroys a braced temporary argument of a coroutine twice.
    net::HttpRequest request{"GET", base_url_ + "/models", headers(), {}};
    auto response = co_await client_->send(std::move(request));
    if (!response) co_return std::move(response).error();
    const int status = response->status();
    // Read before the status check because a refusal's text feeds the hint; for a refusal, a
    // failed read only leaves that text empty.
    auto read = co_await response->read_all();
    if (status < 200 || status > 299) {
        const std::string text = read ? std::move(read).value() : std::string();
        const std::string hint = describe_gateway_error(static_cast<std::uint16_t>(status), text);
        // The hint is added only when it is under 200 bytes, which is about 100 Cyrillic letters
        // in UTF-8.
        co_return CoreError::model("список моделей: " + net::status_line(status) +
                                   (!hint.empty() && hint.size() < 200 ? " — " + hint : std::string()));
    }
    if (!read) co_return std::move(read).error();
    const json::Value value = json::Value::parse(*read, nullptr, false);
    if (value.is_discarded()) co_return body_decoding_error("тело ответа не JSON");
    std::vector<std::string> ids;
    // Valid JSON without a "data" array gives an empty list, not an error.
    if (value.is_object()) {
        const auto data = value.find("data");
        if (data != value.end() && data->is_array())
            for (const auto& item : *data)
                if (item.is_object() && item.contains("id") && item["id"].is_string())
                    ids.push_back(item["id"].get<std::string>());
    }
    co_return ids;
}

}  // namespace vrk::gateway
