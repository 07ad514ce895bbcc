// Keeping the tokens of an OAuth sign-in: the grant the token endpoint gave
// becomes the mailbox's "o_auth" credentials in the vault. The sign-in itself
// is core/mail/oauth's; recording the account is the caller's next step.
#pragma once

#include <string>
#include <string_view>

#include "app/secrets/credentials.hpp"
#include "app/secrets/vault.hpp"
#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/oauth/token_request.hpp"

namespace vrk::secrets {

Tokens tokens_from_grant(mail::TokenGrant grant);

// Writes the tokens under "account:" + the account id and gives the account id
// (the provider's name, ":" and the address trimmed and lower-cased). Signing
// in again overwrites the earlier tokens. The vault's failure is returned as it is.
Result<std::string> store_oauth_tokens(Vault& vault, mail::MailProvider provider, std::string_view email,
                                       mail::TokenGrant grant);

}  // namespace vrk::secrets
