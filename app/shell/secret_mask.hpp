// Masking of values that look like secrets (tokens, passwords, keys,
// authorisation headers) in text that leaves the process or lands in a file:
// the problem report's log tail and the crash marker's message.
#pragma once

#include <string>
#include <string_view>

namespace vrk::shell {

// Each key word with its separator stays and the value after it becomes "•••":
// "password=hunter22" → "password=•••". Values of five characters or fewer
// stay as they are. Besides: the password in "scheme://user:password@host",
// signed tokens (JWT) wherever they stand, and the body of private key blocks.
// Matches are replaced left to right without overlaps.
std::string mask_secrets(std::string_view text);

}  // namespace vrk::shell
