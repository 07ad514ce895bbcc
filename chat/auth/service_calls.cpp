/*
 * Each request packs its arguments into a JSON body, names a path and hands both to the shared
 * request code, which sends them and reads the answer. The info and sign-in calls carry no bearer
 * token. The two calls made for a chat session check their preconditions first and return an error
 * without sending. Strings are taken by value and moved along, so a suspended coroutine holds its
 * own copies.
 */
#include "chat/auth/service_calls.hpp"

#include <algorithm>
#include <array>

#include "chat/auth/service_request.hpp"
#include "chat/auth/user_id_form.hpp"
#include "core/text/unicode.hpp"

namespace vrk::chat {

namespace asio = boost::asio;

namespace {

// The chat access token reaches only these: the front end hands its own
// paths on, so anything else must not become a request carrying the token.
constexpr std::array<std::string_view, 11> kChatServicePaths = {
    "presence",        "presence/ping", "call-live",     "directory",        "identity/link",    "identity/unlink",
    "identity/lookup", "meetings/meta", "meetings/cancel", "meetings/by-link", "meetings/onetime",
};

CoreError no_chat_session() { return CoreError::chat("нет сессии чатов"); }

// Built outside the coroutines: GCC mishandles braced aggregates in them.
ServiceRequest request_of(std::string path, json::Value body, std::optional<std::string> bearer = std::nullopt,
                          std::chrono::milliseconds limit = kServiceRequestLimit) {
    // An omitted bearer stays nullopt, and an omitted limit is the common 20 seconds.
    ServiceRequest request;
    request.path = std::move(path);
    request.body = std::move(body);
    request.bearer = std::move(bearer);
    request.limit = limit;
    return request;
}

json::Value email_body(std::string email) {
    json::Value body = json::Value::object();
    body["email"] = std::move(email);
    return body;
}

}  // namespace

asio::awaitable<Result<Info>> fetch_service_info(ServiceEndpoint endpoint, std::string email) {
    co_return co_await service_request<Info>(std::move(endpoint), request_of("info", email_body(std::move(email))));
}

asio::awaitable<Result<Started>> start_code_login(ServiceEndpoint endpoint, std::string email) {
    co_return co_await service_request<Started>(std::move(endpoint), request_of("start", email_body(std::move(email))));
}

asio::awaitable<Result<Finished>> finish_code_login(ServiceEndpoint endpoint, std::string request_id,
                                                    std::string code) {
    json::Value body = json::Value::object();
    body["request_id"] = std::move(request_id);
    body["code"] = std::move(code);
    co_return co_await service_request<Finished>(std::move(endpoint), request_of("finish", std::move(body)));
}

asio::awaitable<Result<Finished>> prove_mailbox(ServiceEndpoint endpoint, std::string email,
                                                std::optional<std::string> password,
                                                std::optional<std::string> oauth_token) {
    json::Value body = email_body(std::move(email));
    // value_or turns an absent credential into "", so the server sees the same body for an absent
    // password and an empty one.
    body["password"] = password.value_or("");
    body["oauth_token"] = oauth_token.value_or("");
    // The nullopt fills the bearer's place so that the fourth argument can raise the limit from 20
    // to 60 seconds.
    co_return co_await service_request<Finished>(std::move(endpoint),
                                                 request_of("box-proof", std::move(body), std::nullopt, kBoxProofLimit));
}

asio::awaitable<Result<std::string>> service_ensure_user(ServiceEndpoint endpoint,
                                                         std::optional<std::string> access_token, std::string email) {
    if (!access_token) co_return no_chat_session();
    auto ensured = co_await service_request<Ensured>(
        std::move(endpoint), request_of("ensure", email_body(std::string(text::trim(email))), std::move(access_token)));
    if (!ensured) co_return std::move(ensured).error();
    // A request that succeeded can still carry a malformed id, so the form is checked before the
    // id is returned.
    if (auto form = check_user_id(ensured->user_id); !form) co_return std::move(form).error();
    co_return std::move(ensured->user_id);
}

bool is_chat_service_path(std::string_view path) {
    // Compares whole strings: "presence" matches, "presence/" and "Presence" do not.
    return std::find(kChatServicePaths.begin(), kChatServicePaths.end(), path) != kChatServicePaths.end();
}

asio::awaitable<Result<json::Value>> chat_service_post(ServiceEndpoint endpoint,
                                                       std::optional<std::string> access_token, std::string path,
                                                       json::Value body) {
    if (!is_chat_service_path(path)) co_return CoreError::chat("неизвестный запрос к службе");
    if (!access_token) co_return no_chat_session();
    // The path is moved away here and the token dereferenced, so both checks above must stay ahead
    // of this line.
    co_return co_await service_post_authorized(std::move(endpoint), std::move(*access_token), std::move(path),
                                               std::move(body));
}

}  // namespace vrk::chat
