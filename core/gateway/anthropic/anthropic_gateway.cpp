/*
 * Talks to the Anthropic messages API, either for a whole answer or as a stream of pieces, and
 * lists the available models. `complete` and `stream` both go through `send`, which posts the
 * request and, when a 400 names a parameter the model refuses, changes that parameter and posts
 * again. `complete` then decodes one body, while `stream` feeds network pieces to an event reader
 * and passes text and reasoning on as they arrive. Failures come back as error results.
 */
#include "core/gateway/anthropic/anthropic_gateway.hpp"

#include "core/gateway/anthropic/answer.hpp"
#include "core/gateway/anthropic/thinking.hpp"
#include "core/gateway/chat_stream.hpp"
#include "core/gateway/error_hints.hpp"
#include "core/gateway/gateway_http.hpp"
#include "core/gateway/sse_events.hpp"
#include "core/text/unicode.hpp"

namespace vrk::gateway {
namespace {

constexpr std::string_view kApiOrigin = "https://api.anthropic.com";
constexpr std::string_view kApiVersion = "2023-06-01";
// Enough for one change of thinking mode, one dropped temperature and a last attempt with both
// changes.
constexpr int kMaxAttempts = 3;

using anthropic::ThinkingMode;

boost::asio::awaitable<CoreError> anthropic_status_error(net::HttpResponse& response) {
    return refusal_error("Anthropic ", response);
}

// Gives null for a missing key and for a value that is no object, so lookups can be chained. The
// pointer refers into `value` and is valid only while that lives.
const json::Value* member(const json::Value& value, const char* name) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

// Takes null as well, so the result of `member` can be passed straight in.
std::string text_or_empty(const json::Value* value) {
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

Result<std::shared_ptr<AnthropicGateway>> AnthropicGateway::create(std::string api_key, std::string model,
                                                                   bool thinking, const ProxySettings& proxy,
                                                                   std::shared_ptr<time::WaitClock> clock) {
    VRK_TRY_ASSIGN(net::HttpOptions options, provider_http_options(proxy, clock));
    auto gateway = std::shared_ptr<AnthropicGateway>(new AnthropicGateway());
    // Read before `options` is moved into the client on the next line; the gateway then measures
    // latency with the clock from those same options.
    gateway->clock_ = options.clock;
    gateway->client_ = std::make_shared<net::HttpClient>(std::move(options));
    gateway->api_key_ = std::move(api_key);
    gateway->model_ = std::move(model);
    gateway->endpoint_ = std::string(kApiOrigin) + "/v1/messages";
    gateway->thinking_ = thinking;
    return gateway;
}

std::string AnthropicGateway::label() const { return "Anthropic · " + model_; }

// Shared by the chat requests and the model list; the content type is left out because the list
// request has no body.
std::vector<std::pair<std::string, std::string>> AnthropicGateway::headers() const {
    return {{"x-api-key", api_key_}, {"anthropic-version", std::string(kApiVersion)}};
}

boost::asio::awaitable<Result<net::HttpResponse>> AnthropicGateway::send(const ChatRequest& request, bool stream) {
    // A fast request turns thinking off whatever the gateway's own setting says.
    ThinkingMode mode = request.fast ? ThinkingMode::Off : anthropic::thinking_for_model(thinking_, model_);
    bool temperature_allowed = true;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // Rebuilt on every attempt, since the mode or the temperature may have changed after the
        // last refusal.
        const json::Value body = anthropic::request_body(model_, request, stream, mode, temperature_allowed);
        net::HttpRequest post{"POST", endpoint_, headers(), body.dump()};
        post.headers.emplace_back("content-type", "application/json");
        auto response = co_await client_->send(std::move(post));
        // A transport failure ends the call at once; the loop repeats only after a refusal it can
        // adapt to.
        if (!response) co_return std::move(response).error();
        const int status = response->status();
        if (status >= 200 && status <= 299) co_return std::move(response);
        // Only a 400 can lead to a retry with other parameters; every other failing status is
        // reported as it is.
        if (status != 400) co_return co_await anthropic_status_error(*response);

        auto read = co_await response->read_all();
        // If the body can't be read, the text is empty and can't mention the temperature. The
        // repair gives valid UTF-8 for the search and for the cut by characters below.
        const std::string text = read ? text::repair_utf8(*read) : std::string();
        // The refusal text and the current mode decide whether there is another mode to try;
        // without one, the temperature is considered next.
        if (auto next = anthropic::anthropic_thinking_type(text, mode)) {
            mode = *next;
            continue;
        }
        // Retries only if a temperature was asked for and has not been dropped yet; otherwise the
        // same body would be sent again.
        if (text.find("temperature") != std::string::npos && temperature_allowed && request.temperature) {
            temperature_allowed = false;
            continue;
        }
        co_return CoreError::model("Anthropic 400 Bad Request: " + std::string(text::prefix_chars(text, 300)));
    }
    // Reached when all three attempts were refused and each refusal led to a change of parameters.
    co_return CoreError::model("Anthropic: модель отвергла параметры запроса");
}

boost::asio::awaitable<Result<AskResult>> AnthropicGateway::complete(ChatRequest request) {
    // Taken before `send`, so the latency includes refused attempts as well as reading the body.
    const auto start = clock_->now();
    auto response = co_await send(request, false);
    if (!response) co_return std::move(response).error();
    auto read = co_await response->read_all();
    if (!read) co_return std::move(read).error();
    auto answer = anthropic::Answer::from_json(*read);
    if (!answer) co_return body_decoding_error(answer.error().detail());
    std::string text;
    // Text blocks are joined in order with nothing between them; other block types add nothing.
    for (const auto& block : answer->content)
        if (block.type == "text" && block.text) text += *block.text;
    // An answer made up of other blocks alone counts as a failure, not as an empty success.
    if (text.empty()) co_return CoreError::model("пустой ответ");
    co_return AskResult{std::move(text), answer->model.value_or(model_), latency_ms(clock_->now() - start),
                        std::move(request.messages)};
}

// `on_piece` is held by reference across suspensions, so the caller must keep it alive until the
// awaitable finishes.
boost::asio::awaitable<Result<AskResult>> AnthropicGateway::stream(ChatRequest request, const OnPiece& on_piece) {
    const auto start = clock_->now();
    AskResult result;
    // Stands until a "message_start" event names the model that answers.
    result.model = model_;
    auto response = co_await send(request, true);
    if (!response) co_return std::move(response).error();
    // Lives outside the loop because an event may be split between network pieces, and the reader
    // carries the unfinished part over.
    SseReader reader;
    for (;;) {
        auto piece = co_await response->next_piece();
        if (!piece) co_return std::move(piece).error();
        // An empty optional marks the normal end of the stream, unlike the error handled above.
        if (!*piece) break;
        for (const auto& event : sse_events(reader, **piece)) {
            const json::Value data = json::Value::parse(event.data, nullptr, false);
            // Parsing is set not to throw; data that isn't JSON is skipped and the stream goes on.
            if (data.is_discarded()) continue;
            std::string type;
            // The event's own name comes first, then the "type" inside its data; an event with
            // neither is ignored.
            if (event.event) {
                type = *event.event;
            } else if (const auto* named = member(data, "type"); named && named->is_string()) {
                type = named->get<std::string>();
            } else {
                continue;
            }
            if (type == "message_start") {
                const auto* message = member(data, "message");
                const auto* model = message ? member(*message, "model") : nullptr;
                if (model && model->is_string()) result.model = model->get<std::string>();
            } else if (type == "content_block_delta") {
                const auto* delta = member(data, "delta");
                const std::string kind = delta ? text_or_empty(member(*delta, "type")) : std::string();
                // Reasoning goes to the callback but never into `result.text`, which holds the
                // answer alone.
                if (kind == "thinking_delta") {
                    on_piece(StreamPiece{StreamPiece::Kind::Reasoning, text_or_empty(member(*delta, "thinking"))});
                } else if (kind == "text_delta") {
                    std::string text = text_or_empty(member(*delta, "text"));
                    // Appended before the string is moved into the piece on the next line.
                    result.text += text;
                    on_piece(StreamPiece{StreamPiece::Kind::Text, std::move(text)});
                }
            } else if (type == "error") {
                const auto* error = member(data, "error");
                const auto* message = error ? member(*error, "message") : nullptr;
                // An error event ends the call even after text has arrived: the caller gets the
                // error instead of a result, though pieces already passed to `on_piece` stay
                // delivered.
                co_return CoreError::model("Anthropic: " + (message && message->is_string() ? message->get<std::string>()
                                                                                            : std::string("ошибка потока")));
            }
        }
        // Checked after the events completed by this piece have been handled, so those still reach
        // the caller.
        if (reader.overflowed) co_return oversized_event_error();
    }
    // Moved only now, because `send` reads the messages to build each attempt's body.
    result.sent = std::move(request.messages);
    result.latency_ms = latency_ms(clock_->now() - start);
    co_return result;
}

boost::asio::awaitable<Result<std::vector<std::string>>> AnthropicGateway::list_models() {
    // Asks for at most 100 models in a single request.
    net::HttpRequest request{"GET", std::string(kApiOrigin) + "/v1/models?limit=100", headers(), {}};
    auto response = co_await client_->send(std::move(request));
    if (!response) co_return std::move(response).error();
    const int status = response->status();
    if (status < 200 || status > 299) co_return co_await anthropic_status_error(*response);
    auto read = co_await response->read_all();
    if (!read) co_return std::move(read).error();
    const json::Value value = json::Value::parse(*read, nullptr, false);
    if (value.is_discarded()) co_return body_decoding_error("тело ответа не JSON");
    std::vector<std::string> ids;
    // A missing or non-array "data" gives an empty list rather than an error, and entries without
    // a string "id" are passed over.
    const auto* data = member(value, "data");
    if (data && data->is_array())
        for (const auto& item : *data)
            if (const auto* id = member(item, "id"); id && id->is_string()) ids.push_back(id->get<std::string>());
    co_return ids;
}

}  // namespace vrk::gateway
