/*
 * Turns bytes into unpadded URL-safe text: random bytes for one public function, a SHA-256 digest
 * for the other, both through the same local encoder. Nothing is kept between calls, so the caller
 * must hold on to a verifier for as long as it needs it.
 */
#include "core/mail/oauth/url_token.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace vrk::mail {
namespace {

std::string url_safe_base64(const unsigned char* bytes, std::size_t byte_count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact length without padding, rounded up: 16 bytes give (64 + 2) / 3 = 22, 32 bytes give
    // 43.
    out.reserve((byte_count * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= byte_count; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A lone last byte fills two characters and two last bytes fill three, the unused low bits
    // being zero. A 32-byte digest is ten full groups and two bytes: 40 + 3 = 43 characters.
    if (byte_count - i == 1) {
        const unsigned v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (byte_count - i == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

}  // namespace

std::string random_url_token(std::size_t byte_count) {
    std::vector<unsigned char> bytes(byte_count);
    // A random source that fails is a broken machine, not a user's mistake.
    if (byte_count > 0 && RAND_bytes(bytes.data(), static_cast<int>(byte_count)) != 1) {
        throw std::runtime_error("random source failed");
    }
    return url_safe_base64(bytes.data(), bytes.size());
}

std::string pkce_challenge(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return url_safe_base64(digest, sizeof digest);
}

}  // namespace vrk::mail
