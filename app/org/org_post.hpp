// The one way the application posts to an organisation server on behalf of a
// mailbox's session: only the paths the organisation requests use, each with
// the session's bearer token. What each path's body and answer mean belongs to
// the code that posts it.
#pragma once

#include <string_view>

#include "app/shell/organisation_lookups.hpp"
#include "core/error/result.hpp"
#include "core/json/strict_parse.hpp"

namespace vrk::org {

// Whether `path` is one of the organisation requests, byte for byte (no
// trimming, no case folding, no trailing "/").
bool is_org_request_path(std::string_view path);

// POST of `body` to the connection's base + "/v1/" + path with its token, under
// the service request's 20-second limit; the server's JSON answer, or the chat
// error the user reads. A path outside the list fails with "неизвестный запрос
// к службе" and nothing is sent. Blocking: run it off the asynchronous workers.
Result<json::Value> org_post(const shell::OrgConnection& connection, std::string_view path, const json::Value& body);

}  // namespace vrk::org
