// The one request function of the organisation's service API: it sends a
// prepared request to the endpoint, turns every way the server can fail into
// the sentence the user reads, and decodes a successful answer into the
// record the caller asks for. Which paths exist and who may reach them are
// the callers' (service_calls.hpp, the organisation requests); nothing is
// retried here.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>

#include "chat/auth/service_endpoint.hpp"
#include "core/error/result.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// Service answers are small records and lists; more is not our service.
inline constexpr std::size_t kMaxServiceAnswerBytes = 32 * 1024 * 1024;

// A request as its caller prepares it: POST base + "/v1/" + path with `body`
// as compact JSON ("application/json").
struct ServiceRequest {
    std::string path;
    json::Value body = json::Value::object();
    // Sent as "Authorization: Bearer <token>"; the sign-in requests carry none.
    // A secret: never logged, never part of a failure text.
    std::optional<std::string> bearer;
    std::chrono::milliseconds limit = kServiceRequestLimit;
};

struct ServiceReply {
    // The body of a 2xx answer, or the chat error the user reads:
    // "сервер «Ворны» не ответил вовремя (<base>): …" when the limit passed
    // before the answer began, "сервер «Ворны» недоступен (<base>): …" for any
    // other failure to get one, the HTTP client's own text when the body
    // could not be read, and for another status the server's non-empty
    // "message" verbatim, else "сервер «Ворны» ответил <status> <reason>".
    Result<std::string> body;
    int status = 0;              // the status answered; 0 when no answer came
    std::string server_message;  // the "message" of a refusal's body; empty when none
};

boost::asio::awaitable<ServiceReply> service_exchange(ServiceEndpoint endpoint, ServiceRequest request);

// A 2xx body read as T (a JSON value, or a record with its own reading): a
// body that is not exactly one JSON value of that form fails with
// "сервер «Ворны»: непонятный ответ: " and the decoder's description.
template <class T>
Result<T> decode_service_answer(std::string_view body) {
    Result<T> decoded = [&]() -> Result<T> {
        if constexpr (std::is_same_v<T, json::Value>) return json::parse_strict(body);
        else return json::read_record<T>(body);
    }();
    if (!decoded) return CoreError::chat("сервер «Ворны»: непонятный ответ: " + decoded.error().detail());
    return decoded;
}

template <class T>
boost::asio::awaitable<Result<T>> service_request(ServiceEndpoint endpoint, ServiceRequest request) {
    ServiceReply reply = co_await service_exchange(std::move(endpoint), std::move(request));
    if (!reply.body) co_return std::move(reply.body).error();
    co_return decode_service_answer<T>(*reply.body);
}

// The general authorised request: `path` after "/v1/" unchanged, `token` as
// bearer, any JSON answer, which the caller interprets.
boost::asio::awaitable<Result<json::Value>> service_post_authorized(ServiceEndpoint endpoint, std::string token,
                                                                    std::string path, json::Value body);

}  // namespace vrk::chat
