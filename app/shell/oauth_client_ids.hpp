// The OAuth client identifiers of the mail providers, taken from the
// environment: VRK_GMAIL_CLIENT_ID, VRK_YANDEX_CLIENT_ID, VRK_MAILRU_CLIENT_ID
// and their optional "_CLIENT_SECRET" companions. The sign-in itself is the
// OAuth code's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::shell {

struct OAuthClient {
    std::string id;
    std::optional<std::string> secret;
};

// For "gmail", "yandex" and "mailru": the id when its variable holds valid
// UTF-8 (an empty value counts), with the secret when that one does too.
// Nothing for an absent or invalid id, and always for "custom" and "demo".
std::optional<OAuthClient> oauth_client_id_from_env(std::string_view provider);

}  // namespace vrk::shell
