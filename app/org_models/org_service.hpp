// The asynchronous requests of the organisation's model endpoints: a JSON body
// posted to the server's base + "/v1/" + path with the mailbox's bearer token,
// through the service API's one request function. Each answer keeps the
// server's status and own message beside the user's text, so that callers
// decide on those and never on words inside a text. What a path's body and
// answer mean belongs to its caller.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

#include "app/shell/organisation_lookups.hpp"
#include "chat/auth/service_endpoint.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::org_models {

// A mailbox's connection to its organisation server for the model requests.
struct OrgServerLink {
    shell::OrgConnection connection;
    chat::ServiceEndpoint endpoint;  // its HTTP client is shared by every copy
};

// A model answer may take minutes; every other request is a short look-up.
inline constexpr std::chrono::seconds kModelRequestLimit{300};
inline constexpr std::chrono::seconds kServiceLookupLimit{15};

struct OrgServiceAnswer {
    // The answer, or a chat error whose text the user reads (those of
    // chat::service_exchange, or "сервер «Ворны»: непонятный ответ: …").
    Result<json::Value> value;
    int status = 0;              // the HTTP status the server answered with; 0 when none came
    std::string server_message;  // the "message" of the server's error body, empty when none
};

boost::asio::awaitable<OrgServiceAnswer> org_service_request(const OrgServerLink& link, std::string path,
                                                             json::Value body);

// The same without the details: the answer or the error.
boost::asio::awaitable<Result<json::Value>> org_service_post(const OrgServerLink& link, std::string path,
                                                             json::Value body);

}  // namespace vrk::org_models
