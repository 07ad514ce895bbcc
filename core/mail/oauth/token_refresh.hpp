// The rules of renewing a mailbox's OAuth access token: when it is due, and
// the form a provider's token endpoint is asked with. Reading and writing the
// stored tokens, and choosing the route, belong to the account code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/mail/oauth/token_request.hpp"

namespace vrk::mail {

// Renewing a minute ahead leaves a sign-in that starts now time to finish.
inline constexpr std::int64_t kTokenRenewalMargin = 60;

// Whether more than the margin remains before `expires_at` (Unix seconds).
bool tokens_fresh(std::int64_t expires_at, std::int64_t now);

// grant_type, refresh_token, client_id and, when there is one, client_secret.
FormFields refresh_form(const std::string& refresh_token, const std::string& client_id,
                        const std::optional<std::string>& client_secret);

}  // namespace vrk::mail
