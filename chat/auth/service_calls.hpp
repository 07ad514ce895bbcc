// The requests the chat side makes of the organisation's service API: what
// the organisation offers an address, the sign-in by mailed code or by the
// mailbox's own credentials, the chat user of a mail address, and the paths a
// chat session may reach with its access token. The flow that strings them
// together is the chat connection's; every failure is the chat kind with the
// texts of service_request.hpp.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "chat/auth/service_endpoint.hpp"
#include "chat/auth/service_records.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// "/v1/info" with {"email"}: the email as given, possibly empty (a check of
// the server that concerns no mailbox). No token.
boost::asio::awaitable<Result<Info>> fetch_service_info(ServiceEndpoint endpoint, std::string email);

// "/v1/start" with {"email"}: the server mails a login code. No token.
boost::asio::awaitable<Result<Started>> start_code_login(ServiceEndpoint endpoint, std::string email);

// "/v1/finish" with {"request_id", "code"}. A refused code fails with the
// server's own message. No token.
boost::asio::awaitable<Result<Finished>> finish_code_login(ServiceEndpoint endpoint, std::string request_id,
                                                           std::string code);

// "/v1/box-proof" with {"email", "password", "oauth_token"}, all three always
// sent (an absent one as ""), under its own longer limit. No token.
boost::asio::awaitable<Result<Finished>> prove_mailbox(ServiceEndpoint endpoint, std::string email,
                                                       std::optional<std::string> password,
                                                       std::optional<std::string> oauth_token);

// The chat user id of a mail address ("/v1/ensure"), authorised by the chat
// session's current access token (none: "нет сессии чатов", nothing sent).
// The address goes with white space around it removed and nothing else
// changed; the answered id must be a well-formed Matrix user id.
boost::asio::awaitable<Result<std::string>> service_ensure_user(ServiceEndpoint endpoint,
                                                                std::optional<std::string> access_token,
                                                                std::string email);

// Whether a chat session may post to `path` with its access token, byte for
// byte (no trimming, no case folding, no trailing "/").
bool is_chat_service_path(std::string_view path);

// A post to one of the chat session's paths with its access token: a path
// outside the list fails with "неизвестный запрос к службе", then no token
// with "нет сессии чатов"; in both cases nothing is sent.
boost::asio::awaitable<Result<json::Value>> chat_service_post(ServiceEndpoint endpoint,
                                                              std::optional<std::string> access_token,
                                                              std::string path, json::Value body);

}  // namespace vrk::chat
