/*
 * Turns one prepared request into a reply holding either the answer's text or a sentence for the
 * user. The exchange races first the send and then the body read against the endpoint's clock,
 * both within the request's one limit, and a failure at either step ends it with what the reply
 * holds by then. The authorised form only builds a request with a bearer and leaves the exchange
 * and decoding to the header's template.
 */
#include "chat/auth/service_request.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <variant>

#include "core/chat/api_err.hpp"
#include "core/json/writer.hpp"
#include "core/net/status_reason.hpp"

namespace vrk::chat {

namespace asio = boost::asio;

namespace {

// Too much text is an outcome of its own, not an error, so the caller can word it; `text` then
// holds only the pieces that still fitted.
struct CappedBody {
    std::string text;
    bool too_large = false;
};

asio::awaitable<Result<CappedBody>> read_capped(net::HttpResponse& response) {
    CappedBody body;
    for (;;) {
        auto piece = co_await response.next_piece();
        if (!piece) co_return std::move(piece).error();
        // An empty optional marks the end of the body, as opposed to a failed read.
        if (!*piece) co_return body;
        // Checked before appending, so the text never grows past the cap; a body of exactly the
        // cap is still accepted.
        if (body.text.size() + (*piece)->size() > kMaxServiceAnswerBytes) {
            body.too_large = true;
            co_return body;
        }
        body.text += **piece;
    }
}

// Whole seconds, cut and not rounded: 1500 ms reads "1 с" and 900 ms reads "0 с".
std::string seconds_text(std::chrono::milliseconds limit) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " с";
}

// The detail of a failure as one line: a network failure with its causes.
std::string failure_detail(const CoreError& error) {
    if (const NetworkFailure* failure = error.network_failure()) return error_chain_text(*failure);
    return error.detail();
}

CoreError no_answer(const std::string& base, const CoreError& error) {
    const NetworkFailure* failure = error.network_failure();
    // An error that carries no network failure counts as unavailable, not as late.
    const bool late = failure && failure->timed_out;
    return CoreError::chat((late ? "сервер «Ворны» не ответил вовремя (" : "сервер «Ворны» недоступен (") + base +
                           "): " + failure_detail(error));
}

}  // namespace

asio::awaitable<ServiceReply> service_exchange(ServiceEndpoint endpoint, ServiceRequest request) {
    using namespace asio::experimental::awaitable_operators;
    net::HttpRequest http;
    http.method = "POST";
    http.url = endpoint.url(request.path);
    http.headers = {{"Content-Type", "application/json"}};
    if (request.bearer) http.headers.emplace_back("Authorization", "Bearer " + *request.bearer);
    http.body = json::to_json_text(request.body);

    // One clock measures the elapsed time and runs both watches, so the remainder worked out below
    // agrees with them.
    const auto clock = endpoint.client().options().clock;
    const auto started = clock->now();
    // The empty error only fills the place until a path below sets the body; status 0 stays if no
    // answer begins.
    ServiceReply reply{CoreError::chat(""), 0, {}};
    // The first to finish cancels the other: index 0 is the send, index 1 the clock.
    auto sent = co_await (endpoint.client().send(std::move(http)) || clock->watch(request.limit));
    if (sent.index() == 1) {
        // Built in the shape of a network failure and marked as timed out, so no_answer picks the
        // late wording and prints both causes.
        NetworkFailure silence{{"запрос к " + endpoint.url(request.path) + " не удался",
                                "нет ответа за " + seconds_text(request.limit)}};
        silence.timed_out = true;
        reply.body = no_answer(endpoint.base(), CoreError::network(std::move(silence)));
        co_return reply;
    }
    auto& response = std::get<0>(sent);
    if (!response) {
        reply.body = no_answer(endpoint.base(), response.error());
        co_return reply;
    }
    reply.status = response->status();

    // The limit covers the whole request, so the body gets what is left of it.
    const auto left = request.limit - (clock->now() - started);
    // With a limit of 20 s and an answer that began after 12 s, the body has 8 s.
    auto read = co_await (read_capped(*response) || clock->watch(left));
    if (read.index() == 1) {
        reply.body = CoreError::chat("ответ сервера не дочитан за " + seconds_text(request.limit));
        co_return reply;
    }
    auto& body = std::get<0>(read);
    if (!body) {
        reply.body = CoreError::chat(failure_detail(body.error()));
        co_return reply;
    }
    if (body->too_large) {
        reply.body = CoreError::chat("ответ сервера «Ворны» слишком велик");
        co_return reply;
    }
    // Refusals are judged only after the body is read, because the server's message is in it. A
    // body that is no ApiErr leaves server_message empty.
    if (reply.status < 200 || reply.status > 299) {
        if (auto err = ApiErr::from_str(body->text)) reply.server_message = err->message;
        reply.body =
            CoreError::chat(service_failure_text(reply.status, net::status_reason(reply.status), body->text));
        co_return reply;
    }
    reply.body = std::move(body->text);
    co_return reply;
}

asio::awaitable<Result<json::Value>> service_post_authorized(ServiceEndpoint endpoint, std::string token,
                                                             std::string path, json::Value body) {
    ServiceRequest request;
    request.path = std::move(path);
    request.body = std::move(body);
    request.bearer = std::move(token);
    co_return co_await service_request<json::Value>(std::move(endpoint), std::move(request));
}

}  // namespace vrk::chat
