// Unguessable texts: bytes from the cryptographic random source written in the
// URL-safe base64 alphabet, safe inside URLs, JSON and script strings. What a
// token guards is its user's business.
#pragma once

#include <cstddef>
#include <string>

namespace vrk::text {

// `byte_count` random bytes as base64url without padding (48 bytes give 64
// characters, 16 give 22). A failing random source is a fault and throws.
std::string random_url_token(std::size_t byte_count);

// A random (version 4) UUID in lower-case hex: 32 digits, or with `hyphens`
// the 8-4-4-4-12 form. Throws like random_url_token.
std::string random_uuid(bool hyphens);

}  // namespace vrk::text
