// The certificates our TLS clients trust: the public web roots built into the
// program and, in tests only, anchors added by an explicit call. The operating
// system's certificate store is never consulted, so every machine trusts the same set.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <string_view>

#include "core/error/result.hpp"

namespace vrk::net {

// Number of root certificates built into the program.
std::size_t builtin_root_count();

// Adds the PEM certificates to every trust store made from now on. For tests
// that run a certificate authority of their own; the program never calls it.
Status add_test_trust_anchor(std::string_view pem);

// Gives the context a new trust store holding the built-in roots and the test
// anchors; the context owns the store.
Status install_trust_roots(SSL_CTX* context);

}  // namespace vrk::net
