// A release key made on the spot, and releases signed with it as Debian's
// `minisign` signs them (Ed25519 through OpenSSL), packed as the updater
// expects: a gzip-compressed tar file holding one executable. For tests of
// the updater; the secret key never leaves the object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::test {

class ReleaseSigner {
public:
    // A new Ed25519 key with a random key id. Throws on an OpenSSL failure.
    ReleaseSigner();
    ~ReleaseSigner();
    ReleaseSigner(const ReleaseSigner&) = delete;
    ReleaseSigner& operator=(const ReleaseSigner&) = delete;

    // The Base64 form of the public key file, as a build carries it.
    std::string public_key_base64() const;

    // The signature file's text for `data`: over its BLAKE2b-512 digest (what
    // `minisign` writes by default) or, `prehashed` false, over the data itself.
    std::string sign(std::span<const std::uint8_t> data, bool prehashed = true) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

// A gzip-compressed tar file holding `content` as the regular file `name`
// (mode 0755).
std::vector<std::uint8_t> tar_gz(std::string_view name, std::span<const std::uint8_t> content);

std::vector<std::uint8_t> bytes_of(std::string_view text);

}  // namespace vrk::test
