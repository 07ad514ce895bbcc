// The PKCE step of an OAuth sign-in: the S256 challenge sent with the
// authorisation request for the code verifier kept back for the token request.
// The random verifier and state come from core/text/random_token.hpp.
#pragma once

#include <string>
#include <string_view>

namespace vrk::mail {

// SHA-256 of the verifier's characters, base64url without padding (43 characters).
std::string pkce_challenge(std::string_view verifier);

}  // namespace vrk::mail
