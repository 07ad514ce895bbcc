// Random texts of an OAuth sign-in that travel in URLs: the PKCE code verifier
// (48 bytes), its S256 challenge and the state value (16 bytes). Nothing else
// of the sign-in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vrk::mail {

// `byte_count` bytes from the cryptographic random source, as base64url
// without padding (48 bytes give 64 characters, 16 give 22).
std::string random_url_token(std::size_t byte_count);

// The S256 code challenge: SHA-256 of the verifier's characters, base64url
// without padding (43 characters).
std::string pkce_challenge(std::string_view verifier);

}  // namespace vrk::mail
