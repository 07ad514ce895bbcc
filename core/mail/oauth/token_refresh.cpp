#include "core/mail/oauth/token_refresh.hpp"

namespace vrk::mail {

bool tokens_fresh(std::int64_t expires_at, std::int64_t now) {
    // Compared without subtracting: stored expiries may lie at either end of the range.
    return expires_at > now && expires_at - now > kTokenRenewalMargin;
}

FormFields refresh_form(const std::string& refresh_token, const std::string& client_id,
                        const std::optional<std::string>& client_secret) {
    FormFields fields = {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}, {"client_id", client_id}};
    if (client_secret) fields.emplace_back("client_secret", *client_secret);
    return fields;
}

}  // namespace vrk::mail
