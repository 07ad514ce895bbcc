// Sealing a text under a passphrase, for the homeserver client's state file:
// AES-256-GCM with a key stretched from the passphrase and a fresh salt and
// nonce each time, so a changed or truncated file is detected, not misread.
// Where the passphrase is kept is the caller's business (the vault).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::chat::matrix {

// Bytes that begin with a marker of their own. A failing random source or
// cipher is a fault and throws.
std::string seal_text(std::string_view plain, std::string_view passphrase);

// The text back; none when the bytes were not sealed with this passphrase or
// were changed since.
std::optional<std::string> open_sealed_text(std::string_view sealed, std::string_view passphrase);

// Whether the bytes carry the marker of sealed text.
bool is_sealed_text(std::string_view bytes);

}  // namespace vrk::chat::matrix
