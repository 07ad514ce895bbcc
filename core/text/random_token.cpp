/*
 * Draws bytes from OpenSSL's random generator and spells them as text. Both public functions go
 * through random_bytes, which throws rather than hand back a buffer the generator did not fill.
 */
#include "core/text/random_token.hpp"

#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/text/base64.hpp"

namespace vrk::text {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // A random source that fails is a broken machine, not a user's mistake.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("random source failed");
    return bytes;
}

}  // namespace

std::string random_url_token(std::size_t byte_count) { return base64url_encode(random_bytes(byte_count)); }

std::string random_uuid(bool hyphens) {
    auto b = random_bytes(16);
    // The upper half of byte 6 holds the version: 0xFF becomes 0x4F, so four random bits stay.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    // The top two bits become 10, the RFC variant: 0xFF becomes 0xBF, and this digit is 8, 9, a or
    // b.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string uuid;
    for (int i = 0; i < 16; ++i) {
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) uuid += '-';
        uuid += kHex[b[i] >> 4];
        uuid += kHex[b[i] & 15];
    }
    return uuid;
}

}  // namespace vrk::text
