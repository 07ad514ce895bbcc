// Requests to the homeserver: one race of the transfer against the clock's
// watch, the answer collected piece by piece up to its cap.
#include "chat/matrix/connection.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <curl/curl.h>

#include <variant>

#include "core/json/writer.hpp"

namespace vrk::chat::matrix {
namespace {

namespace asio = boost::asio;

// The kind starts as Network and becomes TimedOut only when the underlying failure says so. The
// error's own text stands as the message unless it carries a NetworkFailure, whose whole chain is
// then used instead.
MatrixError transport_error(const CoreError& error) {
    MatrixError failure;
    failure.kind = MatrixError::Kind::Network;
    failure.message = error.text();
    if (const NetworkFailure* network = error.network_failure()) {
        failure.message = error_chain_text(*network);
        if (network->timed_out) failure.kind = MatrixError::Kind::TimedOut;
        failure.connect_failed = network->connect_failed;
    }
    return failure;
}

struct Collected {
    int status = 0;
    RawAnswer answer;
};

// Reads one answer to its end, whatever its status; exchange() judges the status afterwards. The
// client is taken by value as a shared pointer, so the coroutine's frame keeps it alive while the
// transfer is suspended.
asio::awaitable<MxResult<Collected>> send_and_collect(std::shared_ptr<net::HttpClient> http, net::HttpRequest request,
                                                      std::size_t cap) {
    auto response = co_await http->send(std::move(request));
    if (!response) co_return transport_error(response.error());
    Collected collected;
    collected.status = response->status();
    collected.answer.content_type = response->header("Content-Type").value_or("");
    collected.answer.content_disposition = response->header("Content-Disposition").value_or("");
    for (;;) {
        auto piece = co_await response->next_piece();
        // A piece has three outcomes: an error ends the transfer and drops what was collected, an
        // empty optional marks the end of the body, and anything else is data.
        if (!piece) co_return transport_error(piece.error());
        if (!*piece) break;
        // Tested before appending, so the collected body never grows past the cap. With a cap of
        // 10 and 8 bytes held, a piece of 2 is still taken (10 is not above 10) and a piece of 3
        // fails. Bodies of error answers are bound by the same cap.
        if (collected.answer.body.size() + (*piece)->size() > cap)
            co_return MatrixError::bad_answer("ответ сервера чатов больше " + std::to_string(cap) + " байт");
        collected.answer.body += **piece;
    }
    co_return collected;
}

}  // namespace

std::optional<std::string> homeserver_url_fault(std::string_view url) {
    struct UrlFree {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    // libcurl wants a NUL-terminated string, which a string_view does not promise.
    const std::string text(url);
    // No flags are given, so libcurl guesses no scheme: "chat.example.org" already fails here,
    // before the scheme is looked at.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return "адрес сервера чатов не читается: " + text;
    // A part the URL does not have comes back as an empty string. libcurl allocates the value, so
    // it is copied out and then released with curl_free, which accepts null.
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string out;
        if (curl_url_get(parsed.get(), which, &value, 0) == CURLUE_OK && value) out = value;
        curl_free(value);
        return out;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    if (scheme != "https" && scheme != "http") return "адрес сервера чатов не http(s): " + text;
    if (part(CURLUPART_HOST).empty()) return "в адресе сервера чатов нет имени сервера: " + text;
    if (!part(CURLUPART_QUERY).empty() || !part(CURLUPART_FRAGMENT).empty() ||
        text.find_first_of("?#") != std::string::npos)
        return "в адресе сервера чатов лишнее: " + text;
    return std::nullopt;
}

MatrixError server_error(int status, std::string_view body) {
    MatrixError error;
    error.kind = MatrixError::Kind::Server;
    error.status = status;
    // Each member is checked by itself, so one of the wrong type is skipped and the others still
    // count. A body that is no JSON object, such as a proxy's HTML page, leaves only the status.
    auto parsed = json::parse_strict(body);
    if (parsed && parsed->is_object()) {
        if (auto it = parsed->find("errcode"); it != parsed->end() && it->is_string()) error.errcode = *it;
        if (auto it = parsed->find("error"); it != parsed->end() && it->is_string()) error.message = *it;
        // Only a JSON integer is taken; 2000 sets the wait, while "2000" as a string leaves it
        // unset.
        if (auto it = parsed->find("retry_after_ms"); it != parsed->end() && it->is_number_integer())
            error.retry_after_ms = it->get<std::int64_t>();
    }
    return error;
}

Connection::Connection(ConnectionOptions options) : options_(std::move(options)) {
    while (!options_.homeserver.empty() && options_.homeserver.back() == '/') options_.homeserver.pop_back();
    // Built from options_, because the parameter has already been moved from.
    http_ = std::make_shared<net::HttpClient>(options_.http);
}

std::string Connection::url(std::string_view path) const { return options_.homeserver + std::string(path); }

void Connection::set_access_token(std::string token) {
    std::lock_guard lock(token_mutex_);
    token_ = std::move(token);
}

// Answers a copy made under the lock, so a request keeps the token it started with even if
// set_access_token replaces it meanwhile.
std::string Connection::access_token() const {
    std::lock_guard lock(token_mutex_);
    return token_;
}

// Fails at the first step that does not hold: Invalid without a token, before anything is sent;
// then whatever exchange() reports, unchanged; then a bad answer when the body is not a JSON
// object.
asio::awaitable<MxResult<json::Value>> Connection::call(std::string method, std::string path,
                                                        std::optional<json::Value> body,
                                                        std::optional<time::WaitClock::Duration> limit,
                                                        bool authorised) {
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = url(path);
    if (authorised) {
        const std::string token = access_token();
        if (token.empty()) co_return MatrixError::invalid("нет сессии");
        request.headers.emplace_back("Authorization", "Bearer " + token);
    }
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = json::to_json_text(*body);
    }
    auto raw = co_await exchange(std::move(request), options_.max_json_bytes, limit.value_or(options_.request_limit));
    if (!raw) co_return std::move(raw).error();
    auto parsed = json::parse_strict(raw->body);
    // An array or a bare value is refused too, so callers may look up members without checking the
    // type first.
    if (!parsed || !parsed->is_object())
        co_return MatrixError::bad_answer("сервер чатов прислал не JSON-объект: " +
                                          (parsed ? std::string("другой JSON") : parsed.error().detail()));
    co_return std::move(*parsed);
}

// Unlike call(), it needs a token every time and hands the body back unparsed. An empty content
// type sends no such header, as suits a request without a body.
asio::awaitable<MxResult<RawAnswer>> Connection::call_raw(std::string method, std::string path, std::string body,
                                                          std::string content_type, std::size_t cap,
                                                          std::optional<time::WaitClock::Duration> limit) {
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = url(path);
    const std::string token = access_token();
    if (token.empty()) co_return MatrixError::invalid("нет сессии");
    request.headers.emplace_back("Authorization", "Bearer " + token);
    if (!content_type.empty()) request.headers.emplace_back("Content-Type", std::move(content_type));
    request.body = std::move(body);
    co_return co_await exchange(std::move(request), cap, limit.value_or(options_.request_limit));
}

// Both public calls end here. The || operator waits for whichever side finishes first and cancels
// the other, so a transfer that overruns its limit is not left running. The limit covers the whole
// exchange, including reading the body.
asio::awaitable<MxResult<RawAnswer>> Connection::exchange(net::HttpRequest request, std::size_t cap,
                                                          time::WaitClock::Duration limit) {
    using namespace asio::experimental::awaitable_operators;
    auto clock = http_->options().clock;
    auto raced = co_await (send_and_collect(http_, std::move(request), cap) || clock->watch(limit));
    // Index 0 is the transfer. A transfer that fails also counts as finished, so its error is
    // reported at once instead of after the limit.
    if (raced.index() != 0) {
        MatrixError timeout;
        timeout.kind = MatrixError::Kind::TimedOut;
        // Whole seconds, rounded down: 30000 ms reads as 30, 1500 ms as 1.
        timeout.message = "сервер чатов не ответил за " +
                          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " с";
        co_return timeout;
    }
    auto collected = std::move(std::get<0>(raced));
    if (!collected) co_return std::move(collected).error();
    // Anything outside 200 to 299 is an error, a redirect status that reaches this point included.
    if (collected->status < 200 || collected->status > 299)
        co_return server_error(collected->status, collected->answer.body);
    co_return std::move(collected->answer);
}

}  // namespace vrk::chat::matrix
