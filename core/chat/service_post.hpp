// The authorised request of the organisation's service API: a JSON body posted
// to the service base followed by "/v1/" and a path, with a bearer token, and
// the texts every failure becomes. Which paths a caller may reach, and what an
// answer means, are the callers' business.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::chat {

// The whole request, from sending until the answer is read, unless a caller
// sets its own limit.
inline constexpr std::chrono::milliseconds kServiceRequestLimit{20'000};

// Service answers are small records and lists; more is not our service.
inline constexpr std::size_t kMaxServiceAnswerBytes = 32 * 1024 * 1024;

// POST base + "/v1/" + path (joined as text, nothing escaped) with
// "Authorization: Bearer <token>" and `body` as compact JSON; the 2xx answer's
// JSON value, or a chat error with the text the user reads: the server
// unreachable or too slow (naming the base), its own "message" or its status,
// or an answer that is not JSON. Redirects are not followed, so the token never
// travels to another address. Blocking: run it off the asynchronous workers.
Result<json::Value> service_post_authorized(std::string_view base, std::string_view token, std::string_view path,
                                            const json::Value& body,
                                            std::chrono::milliseconds limit = kServiceRequestLimit);

}  // namespace vrk::chat
