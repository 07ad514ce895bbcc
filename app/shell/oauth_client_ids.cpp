/*
 * Reads a provider's OAuth client from environment variables whose names are built from a stem
 * chosen by the exact provider name. An unknown provider or an unusable identifier gives nothing;
 * an unusable secret still gives a client, without one.
 */
#include "app/shell/oauth_client_ids.hpp"

#include <cstdlib>

#include "core/text/unicode.hpp"

namespace vrk::shell {
namespace {

std::optional<std::string> variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value || !text::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<OAuthClient> oauth_client_id_from_env(std::string_view provider) {
    std::string stem;
    if (provider == "gmail") stem = "VRK_GMAIL";
    else if (provider == "yandex") stem = "VRK_YANDEX";
    else if (provider == "mailru") stem = "VRK_MAILRU";
    else return std::nullopt;
    auto id = variable(stem + "_CLIENT_ID");
    if (!id) return std::nullopt;
    return OAuthClient{std::move(*id), variable(stem + "_CLIENT_SECRET")};
}

}  // namespace vrk::shell
