/*
 * Stores an OAuth token grant as the mailbox's vault credentials and returns the account id only
 * once that write succeeds.
 */
#include "app/secrets/oauth_tokens.hpp"

namespace vrk::secrets {

Tokens tokens_from_grant(mail::TokenGrant grant) {
    return Tokens{std::move(grant.access_token), std::move(grant.refresh_token), grant.expires_at};
}

Result<std::string> store_oauth_tokens(Vault& vault, mail::MailProvider provider, std::string_view email,
                                       mail::TokenGrant grant) {
    std::string account_id = credentials_key(provider, email);
    // The "account:" prefix belongs to the vault key alone; the returned id lacks it.
    VRK_TRY(vault_put_credentials(vault, "account:" + account_id, tokens_from_grant(std::move(grant))));
    return account_id;
}

}  // namespace vrk::secrets
