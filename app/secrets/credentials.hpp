// A mailbox's sign-in secret: an application password or OAuth tokens, kept in
// the vault under "account:" and the account identifier. How a login uses it
// and when tokens are refreshed belongs to the mail connection code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/secrets/vault.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/oauth/token_refresh.hpp"

namespace vrk::secrets {

struct AppPassword {
    std::string password;
    bool operator==(const AppPassword&) const = default;
};

struct Tokens {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::int64_t expires_at = 0;  // Unix seconds (UTC) at which the access token expires

    // Whether the access token still has more than the renewal margin left at
    // `now` (Unix seconds): exactly a minute left already asks for a renewal.
    bool is_fresh(std::int64_t now) const { return mail::tokens_fresh(expires_at, now); }
    bool operator==(const Tokens&) const = default;
};

// Tagged by "kind": "app_password" or "o_auth"; there is no third variant.
using Credentials = std::variant<AppPassword, Tokens>;

// The account identifier: the provider's name, a colon and the address trimmed
// and lower-cased ("gmail:ivan@gmail.com"); the vault key is "account:" + it.
std::string credentials_key(mail::MailProvider provider, std::string_view email);

// {"kind":"app_password","password":…} or
// {"kind":"o_auth","accessToken":…,"refreshToken":…|null,"expiresAt":…}.
std::string credentials_json(const Credentials& credentials);
Result<Credentials> read_credentials(std::string_view text);

Result<std::optional<Credentials>> vault_get_credentials(Vault& vault, const std::string& key);
Status vault_put_credentials(Vault& vault, const std::string& key, const Credentials& credentials);

}  // namespace vrk::secrets
