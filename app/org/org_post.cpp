#include "app/org/org_post.hpp"

#include <algorithm>
#include <array>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>

#include "chat/auth/service_request.hpp"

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
    // The callers wait on a blocking thread, so the request runs to its end on
    // a loop of its own rather than on the runtime's workers.
    boost::asio::io_context loop;
    chat::ServiceEndpoint endpoint(connection.base);
    std::optional<Result<json::Value>> answer;
    auto post = [&]() -> boost::asio::awaitable<void> {
        answer = co_await chat::service_post_authorized(endpoint, connection.token, std::string(path), body);
    };
    boost::asio::co_spawn(loop, post, [](std::exception_ptr failure) {
        if (failure) std::rethrow_exception(failure);
    });
    loop.run();
    return std::move(*answer);
}

}  // namespace vrk::org
