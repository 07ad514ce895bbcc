/*
 * Generates an Ed25519 key pair and writes public keys and signatures in minisign's text formats,
 * and packs a file as a gzip-compressed tar. The key id made in the constructor goes into both the
 * public key and each signature, which is how a verifier pairs them. A signature file holds two
 * signatures: one over the data or its digest, one over the first signature and the trusted
 * comment.
 */
#include "tests/support/release_signer.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/text/base64.hpp"

namespace vrk::test {

struct ReleaseSigner::Key {
    EVP_PKEY* pkey = nullptr;
    std::array<std::uint8_t, 8> id{};
    // Freeing null does nothing, so this also holds when key generation failed before `pkey` was
    // set.
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

std::vector<std::uint8_t> ed25519_sign(EVP_PKEY* key, std::span<const std::uint8_t> message) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::vector<std::uint8_t> signature(64);
    std::size_t size = signature.size();
    // No digest is named because Ed25519 does its own hashing; it therefore signs the whole
    // message in one call.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestSign(ctx, signature.data(), &size, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok || size != 64) throw std::runtime_error("Ed25519 signing failed");
    return signature;
}

// Bytes 01 02 03 04 05 06 07 08 come out as "0807060504030201".
std::string id_hex(const std::array<std::uint8_t, 8>& id) {
    std::string hex;
    char buf[3];
    // The key id is shown little-endian, as the tool names its keys.
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(buf, sizeof buf, "%02X", *it);
        hex += buf;
    }
    return hex;
}

}  // namespace

ReleaseSigner::ReleaseSigner() : key_(std::make_unique<Key>()) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // The new key goes straight into `key_`, which frees it even if a later step fails and the
    // constructor throws.
    const bool ok = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key_->pkey) == 1 &&
                    RAND_bytes(key_->id.data(), static_cast<int>(key_->id.size())) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) throw std::runtime_error("Ed25519 key generation failed");
}

// Defined here because `unique_ptr` can delete `Key` only where the type is complete.
ReleaseSigner::~ReleaseSigner() = default;

std::string ReleaseSigner::public_key_base64() const {
    // The binary form is 2 bytes of algorithm, 8 of key id and 32 of key: 42 bytes, or 56 Base64
    // characters.
    std::vector<std::uint8_t> raw = {'E', 'd'};
    raw.insert(raw.end(), key_->id.begin(), key_->id.end());
    std::array<std::uint8_t, 32> pub{};
    std::size_t size = pub.size();
    if (EVP_PKEY_get_raw_public_key(key_->pkey, pub.data(), &size) != 1) throw std::runtime_error("no public key");
    raw.insert(raw.end(), pub.begin(), pub.end());
    const std::string file =
        "untrusted comment: minisign public key " + id_hex(key_->id) + "\n" + text::base64_encode(raw) + "\n";
    // Encoded a second time: the outer Base64 wraps the whole two-line file, comment included.
    return text::base64_encode(file);
}

std::string ReleaseSigner::sign(std::span<const std::uint8_t> data, bool prehashed) const {
    std::vector<std::uint8_t> message(data.begin(), data.end());
    if (prehashed) {
        message.resize(EVP_MAX_MD_SIZE);
        unsigned int size = 0;
        if (EVP_Digest(data.data(), data.size(), message.data(), &size, EVP_blake2b512(), nullptr) != 1)
            throw std::runtime_error("BLAKE2b failed");
        message.resize(size);
    }
    const auto signature = ed25519_sign(key_->pkey, message);
    // "ED" marks a signature over the digest, "Ed" one over the data itself. With the key id and
    // signature the line holds 2 + 8 + 64 = 74 bytes.
    std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_->id.begin(), key_->id.end());
    line.insert(line.end(), signature.begin(), signature.end());
    const std::string comment = "timestamp:1766000000\tfile:release.tar.gz\thashed";
    // The second signature covers the raw 64 signature bytes followed by the comment text, without
    // its "trusted comment: " label, so neither can be swapped alone.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    const auto global = ed25519_sign(key_->pkey, global_message);
    return "untrusted comment: signature from minisign secret key\n" + text::base64_encode(line) +
           "\ntrusted comment: " + comment + "\n" + text::base64_encode(global) + "\n";
}

std::vector<std::uint8_t> tar_gz(std::string_view name, std::span<const std::uint8_t> content) {
    std::vector<std::uint8_t> tar(512, 0);
    // At most 99 bytes of the name are kept, which leaves a terminating zero in the 100-byte
    // field.
    std::memcpy(tar.data(), name.data(), std::min<std::size_t>(name.size(), 99));
    std::snprintf(reinterpret_cast<char*>(tar.data()) + 100, 8, "%07o", 0755);
    std::snprintf(reinterpret_cast<char*>(tar.data()) + 108, 8, "%07o", 0);
    std::snprintf(reinterpret_cast<char*>(tar.data()) + 116, 8, "%07o", 0);
    // Numbers in the header are octal text: 1000 bytes become "00000001750".
    std::snprintf(reinterpret_cast<char*>(tar.data()) + 124, 12, "%011lo", static_cast<unsigned long>(content.size()));
    std::snprintf(reinterpret_cast<char*>(tar.data()) + 136, 12, "%011o", 0);
    tar[156] = '0';
    // Six bytes, so that the terminating zero of the magic is copied too.
    std::memcpy(tar.data() + 257, "ustar", 6);
    tar[263] = '0';
    tar[264] = '0';
    // The checksum is defined with its own field read as eight spaces, so they must be in place
    // before the sum is taken.
    std::memset(tar.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (const auto byte : tar) sum += byte;
    std::snprintf(reinterpret_cast<char*>(tar.data()) + 148, 8, "%06o", sum);
    tar.insert(tar.end(), content.begin(), content.end());
    // Pads the content to a full 512-byte block and adds the two zero blocks that end an archive.
    // For 1000 bytes of content: 1512 rounds up to 1536, plus 1024 makes 2560.
    tar.resize((tar.size() + 511) / 512 * 512 + 1024, 0);

    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate failed");
    // The bound is asked for after the init, so it allows for the gzip wrapper and one `deflate`
    // call can finish the stream.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(tar.size())));
    z.next_in = tar.data();
    z.avail_in = static_cast<uInt>(tar.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace vrk::test
