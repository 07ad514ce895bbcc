// Random texts of an OAuth sign-in that travel in URLs: the PKCE code verifier
// (48 bytes) and the state value (16 bytes). Nothing else of the sign-in.
#pragma once

#include <cstddef>
#include <string>

namespace vrk::mail {

// `byte_count` bytes from the cryptographic random source, as base64url
// without padding (48 bytes give 64 characters, 16 give 22).
std::string random_url_token(std::size_t byte_count);

}  // namespace vrk::mail
