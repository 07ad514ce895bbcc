/*
 * Posts a JSON body to the organisation server and turns the reply into either a decoded value or
 * an error, with the HTTP status and the server's message kept in both cases. The link is taken by
 * reference and must outlive the awaited call.
 */
#include "app/org_models/org_service.hpp"

#include "chat/auth/service_request.hpp"

namespace vrk::org_models {

namespace asio = boost::asio;

asio::awaitable<OrgServiceAnswer> org_service_request(const OrgServerLink& link, std::string path, json::Value body) {
    chat::ServiceRequest request;
    // Must be compared before `path` is moved from: "llm" gets 300 seconds, "llm/info" gets 15.
    request.limit = path == "llm" ? kModelRequestLimit : kServiceLookupLimit;
    request.path = std::move(path);
    request.body = std::move(body);
    request.bearer = link.connection.token;
    auto reply = co_await chat::service_exchange(link.endpoint, std::move(request));

    OrgServiceAnswer answer{CoreError::chat(""), reply.status, std::move(reply.server_message)};
    if (!reply.body) answer.value = std::move(reply.body).error();
    else answer.value = chat::decode_service_answer<json::Value>(*reply.body);
    co_return answer;
}

asio::awaitable<Result<json::Value>> org_service_post(const OrgServerLink& link, std::string path, json::Value body) {
    auto answer = co_await org_service_request(link, std::move(path), std::move(body));
    co_return std::move(answer.value);
}

}  // namespace vrk::org_models
