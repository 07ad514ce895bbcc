// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4): the
// one form byte content takes inside our JSON (trash payloads, attachments);
// and the URL-safe form, written only. The decoder takes only canonical text,
// exactly what the encoder writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::text {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// The URL-safe alphabet ("-" and "_") without padding (RFC 4648, section 5),
// for random texts and digests that travel in URLs; nothing here decodes it.
std::string base64url_encode(std::span<const std::uint8_t> bytes);

// The bytes, or nothing when the text is not canonical base64; `why` then says,
// in Russian, what is wrong and where (callers put their own words before it).
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, std::string* why = nullptr);

}  // namespace vrk::text
