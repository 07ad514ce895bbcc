// Checks that a release archive was signed with the release key: Ed25519
// through OpenSSL, reading keys and signatures in the text forms that Debian's
// `minisign` writes, so releases are signed with that tool. Where the key and
// the signature come from, and what is done with a verified archive, is the
// updater's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrk::updater {

struct ReleaseKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};
};

// The key from the Base64 form of a public key file (its comment line, then
// its key line), as the build carries it; nothing when it is not one.
std::optional<ReleaseKey> read_release_key(std::string_view base64_key_file);

// Nothing when `signature` (the text of a signature file: comment, signature,
// trusted comment, global signature) is a valid signature of `data` by `key`,
// over the file itself or its BLAKE2b-512 digest; otherwise why not. The
// reason always holds the word "signature", which the installer's messages
// key on.
std::optional<std::string> verify_release(std::span<const std::uint8_t> data, std::string_view signature,
                                          const ReleaseKey& key);

}  // namespace vrk::updater
