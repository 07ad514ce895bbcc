// The two tests by which a mailbox's synchronisation and the server step of
// moves read a failure's shown text (kind prefix included): a sign-in the
// server or provider refused, and a passing network or input-output trouble.
#pragma once

#include <string_view>

namespace vrk::accounts {

bool is_auth_failure(std::string_view text);

// Never true for a refused sign-in, whatever else the text names.
bool is_transient_error(std::string_view text);

}  // namespace vrk::accounts
