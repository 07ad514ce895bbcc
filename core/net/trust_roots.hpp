// The certificates our TLS clients trust: the public web roots built into the
// program and, in tests only, anchors added by an explicit call. The operating
// system's certificate store is never consulted, so every machine trusts the same set.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::net {

// Number of root certificates built into the program.
std::size_t builtin_root_count();

// Adds the PEM certificates to every trust store made from now on. For tests
// that run a certificate authority of their own; the program never calls it.
Status add_test_trust_anchor(std::string_view pem);

// Certificates that one client trusts beside the built-in roots (a provider
// whose hosts chain to an authority the public bundle lacks).
class ExtraRoots {
public:
    ExtraRoots() = default;
    ~ExtraRoots();
    ExtraRoots(ExtraRoots&&) noexcept;
    ExtraRoots& operator=(ExtraRoots&&) noexcept;
    std::size_t size() const { return certificates_.size(); }
    void add_to(X509_STORE* store) const;

private:
    friend Result<ExtraRoots> read_extra_roots(std::string_view pem);
    std::vector<X509*> certificates_;
};

// Every certificate block of the PEM text, in order; text outside the blocks is
// ignored, so a text without any block gives none. A damaged block fails with
// the network kind and OpenSSL's text.
Result<ExtraRoots> read_extra_roots(std::string_view pem);

// Gives the context a new trust store holding the built-in roots, the test
// anchors and the extra roots, if any; the context owns the store.
Status install_trust_roots(SSL_CTX* context, const ExtraRoots* extra = nullptr);

}  // namespace vrk::net
