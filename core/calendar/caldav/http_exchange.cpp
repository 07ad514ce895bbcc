// The exchange: the program's HTTP client sends and reads, a watch on its
// clock bounds the whole, and the client's network failures become the
// classes the calendar's messages are made of.
#include "core/calendar/caldav/http_exchange.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <memory>

#include "core/text/ascii_case.hpp"
#include "core/text/unicode.hpp"

namespace vrk::calendar::caldav {
namespace {

namespace asio = boost::asio;

HttpFailure failure_of(const CoreError& error) {
    HttpFailure failure;
    const NetworkFailure* network = error.network_failure();
    if (!network || network->messages.empty()) {
        failure.text = error.detail();
        return failure;
    }
    if (network->timed_out) failure.kind = HttpFailure::Kind::TimedOut;
    else if (network->connect_failed) failure.kind = HttpFailure::Kind::NoConnection;
    failure.text = network->messages.front();
    failure.causes.assign(network->messages.begin() + 1, network->messages.end());
    return failure;
}

// What the exchange has got so far; the head stays readable when the limit
// cuts the body off.
struct Progress {
    std::optional<HttpAnswer> head;
};

asio::awaitable<HttpOutcome> send_and_read(net::HttpClient& http, net::HttpRequest request,
                                           std::shared_ptr<Progress> progress) {
    auto response = co_await http.send(std::move(request));
    if (!response) co_return failure_of(response.error());
    progress->head = HttpAnswer{response->status(), response->headers(), {}};
    auto body = co_await response->read_all();
    HttpAnswer answer = *progress->head;
    // A body that breaks off after the head leaves the answer standing.
    if (body) answer.body = text::repair_utf8(*body);
    co_return answer;
}

}  // namespace

std::optional<std::string_view> HttpAnswer::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (text::equal_ignoring_ascii_case(n, name)) return std::string_view(v);
    return std::nullopt;
}

asio::awaitable<HttpOutcome> http_exchange(net::HttpClient& http, net::HttpRequest request,
                                           time::WaitClock::Duration limit) {
    using namespace asio::experimental::awaitable_operators;
    auto progress = std::make_shared<Progress>();
    const std::string url = request.url;
    auto clock = http.options().clock;
    auto raced = co_await (send_and_read(http, std::move(request), progress) || clock->watch(limit));
    // The race flattens the outcome's two alternatives in front of the watch's.
    if (auto* answer = std::get_if<HttpAnswer>(&raced)) co_return std::move(*answer);
    if (auto* failure = std::get_if<HttpFailure>(&raced)) co_return std::move(*failure);
    if (progress->head) co_return std::move(*progress->head);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    co_return HttpFailure{HttpFailure::Kind::TimedOut, "запрос к " + url + " не удался",
                          {"нет ответа за " + std::to_string(seconds) + " с"}};
}

bool is_visible_ascii(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

}  // namespace vrk::calendar::caldav
