// The servers a mailbox connects to, with the user's words for a mailbox that
// has none: the one check every connecting path makes before it dials.
#pragma once

#include <string_view>

#include "core/error/result.hpp"
#include "core/mail/accounts/mail_provider.hpp"
#include "core/mail/accounts/servers.hpp"

namespace vrk::sync {

// The demo mailbox has no server; a custom mailbox whose settings are not
// known must be connected again. Both fail with the IMAP kind.
Result<mail::Servers> account_servers_or_error(mail::MailProvider provider, std::string_view address);

}  // namespace vrk::sync
