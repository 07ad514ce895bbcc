#include "core/text/random_token.hpp"

#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/text/base64.hpp"

namespace vrk::text {

std::string random_url_token(std::size_t byte_count) {
    std::vector<std::uint8_t> bytes(byte_count);
    // A random source that fails is a broken machine, not a user's mistake.
    if (byte_count > 0 && RAND_bytes(bytes.data(), static_cast<int>(byte_count)) != 1) {
        throw std::runtime_error("random source failed");
    }
    return base64url_encode(bytes);
}

}  // namespace vrk::text
