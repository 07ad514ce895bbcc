// Masking of values that look like secrets (tokens, passwords, keys,
// authorisation headers) in text that leaves the process or lands in a file:
// the problem report's log tail and the crash marker's message.
#pragma once

#include <string>
#include <string_view>

namespace vrk::text {
class Pattern;
}

namespace vrk::shell {

// The key-word pattern, compiled once per process on first use: group 1 the
// key word ("token", "пароль", "auth_key"...), group 2 the separator, group 3
// the value that is masked.
const text::Pattern& secret_redaction_regex();

// Each key word with its separator stays and the value after it becomes "•••":
// "password=hunter22" → "password=•••". Values of five characters or fewer
// stay as they are. A password's value runs to its closing quote or the end of
// the line, whatever it holds. Besides: the password in "user:password@host"
// with or without a scheme, OAuth's "code=", the credentials of SMTP's AUTH,
// IMAP's AUTHENTICATE and LOGIN lines, signed tokens (JWT) wherever they
// stand, and the body of private key blocks. Matches are replaced left to
// right without overlaps.
std::string mask_secrets(std::string_view text);

}  // namespace vrk::shell
