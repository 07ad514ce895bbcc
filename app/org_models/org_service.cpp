#include "app/org_models/org_service.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <variant>

#include "core/chat/api_err.hpp"
#include "core/json/writer.hpp"
#include "core/net/status_reason.hpp"

namespace vrk::org_models {

namespace asio = boost::asio;

namespace {

struct Reply {
    int status = 0;
    std::string body;
};

asio::awaitable<Result<Reply>> exchange(net::HttpClient& client, net::HttpRequest request) {
    auto response = co_await client.send(std::move(request));
    if (!response) co_return std::move(response).error();
    auto body = co_await response->read_all();
    if (!body) co_return std::move(body).error();
    co_return Reply{response->status(), std::move(*body)};
}

}  // namespace

asio::awaitable<OrgServiceAnswer> org_service_request(const OrgServerLink& link, std::string path, json::Value body) {
    using namespace asio::experimental::awaitable_operators;
    const std::string& base = link.connection.base;
    net::HttpRequest request;
    request.method = "POST";
    request.url = base + "/v1/" + path;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + link.connection.token}};
    request.body = json::to_json_text(body);

    const auto limit = path == "llm" ? kModelRequestLimit : kServiceLookupLimit;
    auto clock = link.client->options().clock;
    auto raced = co_await (exchange(*link.client, std::move(request)) || clock->watch(limit));

    OrgServiceAnswer answer{CoreError::chat(""), 0, {}};
    if (raced.index() == 1) {
        answer.value = CoreError::chat("сервер «Ворны» не ответил вовремя (" + base + "): нет ответа за " +
                                       std::to_string(limit.count()) + " с");
        co_return answer;
    }
    auto& reply = std::get<0>(raced);
    if (!reply) {
        const NetworkFailure* failure = reply.error().network_failure();
        const std::string cause = failure ? error_chain_text(*failure) : reply.error().detail();
        const bool late = failure && failure->timed_out;
        answer.value = CoreError::chat((late ? "сервер «Ворны» не ответил вовремя (" : "сервер «Ворны» недоступен (") +
                                       base + "): " + cause);
        co_return answer;
    }
    answer.status = reply->status;
    if (reply->status < 200 || reply->status > 299) {
        if (auto err = chat::ApiErr::from_str(reply->body)) answer.server_message = err->message;
        answer.value = CoreError::chat(
            chat::service_failure_text(reply->status, net::status_reason(reply->status), reply->body));
        co_return answer;
    }
    auto value = json::parse_strict(reply->body);
    if (!value) answer.value = CoreError::chat("сервер «Ворны»: непонятный ответ: " + value.error().detail());
    else answer.value = std::move(*value);
    co_return answer;
}

asio::awaitable<Result<json::Value>> org_service_post(const OrgServerLink& link, std::string path, json::Value body) {
    auto answer = co_await org_service_request(link, std::move(path), std::move(body));
    co_return std::move(answer.value);
}

}  // namespace vrk::org_models
