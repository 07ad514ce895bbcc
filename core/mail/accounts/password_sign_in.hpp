// A mailbox password as the user typed it and as the server is asked with it,
// and the user's words when the server refuses it. Checking the password on
// the server and keeping it in the vault belong to the callers.
#pragma once

#include <string>
#include <string_view>

#include "core/error/core_error.hpp"
#include "core/mail/accounts/mail_provider.hpp"

namespace vrk::mail {

// Application passwords are shown in groups separated by spaces and are
// taken as typed: every white-space character goes, wherever it stands. The
// own password of a mailbox on its own servers may hold inner spaces: only
// its ends are trimmed, and only when it is being added (`adding`).
std::string clean_password(MailProvider provider, std::string_view typed, bool adding);

// A refused address or password ("Сервер не принял адрес или пароль. " and
// the provider's advice, of the authorisation kind) when the error's text
// says the server refused the sign-in; any other error unchanged.
CoreError classify_login_error(MailProvider provider, CoreError error);

}  // namespace vrk::mail
