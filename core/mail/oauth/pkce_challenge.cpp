/*
 * Hashes the verifier and encodes the raw 32 digest bytes, not their hex text, as the S256 method
 * demands.
 */
#include "core/mail/oauth/pkce_challenge.hpp"

#include <openssl/sha.h>

#include "core/text/base64.hpp"

namespace vrk::mail {

std::string pkce_challenge(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return text::base64url_encode(digest);
}

}  // namespace vrk::mail
