#include "app/org/org_post.hpp"

#include <algorithm>
#include <array>

#include "core/chat/service_post.hpp"

namespace vrk::org {
namespace {

// The organisation token reaches only these; anything else a caller names is
// a mistake that must not become a request carrying the token.
constexpr std::array<std::string_view, 10> kOrgRequestPaths = {
    "busy",         "report",       "chat-jwt",      "directory",      "notify/send",
    "admin/ticket", "busy/publish", "notify/status", "notify/tg/link", "notify/tg/unlink",
};

}  // namespace

bool is_org_request_path(std::string_view path) {
    return std::find(kOrgRequestPaths.begin(), kOrgRequestPaths.end(), path) != kOrgRequestPaths.end();
}

Result<json::Value> org_post(const shell::OrgConnection& connection, std::string_view path, const json::Value& body) {
    if (!is_org_request_path(path)) return CoreError::chat("неизвестный запрос к службе");
    return chat::service_post_authorized(connection.base, connection.token, path, body);
}

}  // namespace vrk::org
