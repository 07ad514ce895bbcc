// The persisted form of the secret vault: the map of keys to JSON texts written
// as one compact JSON object, and that text cut into the credential-store
// entries "vault", "vault.1", …. Reading and writing the entries is the vault's.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::secrets {

using VaultMap = std::map<std::string, std::string>;

// {"key":"<value text as a JSON string>",…}; "{}" for an empty map.
std::string write_vault_text(const VaultMap& map);

// The map of a vault text; an empty text is an empty map. Nothing when the text
// is not a JSON object whose values are all strings.
std::optional<VaultMap> read_vault_text(std::string_view text);

// Consecutive pieces of at most `chunk_chars` characters (Unicode scalar values,
// so no character is split); the whole text as one piece when there is no limit.
std::vector<std::string> cut_into_chunks(std::string_view text, std::optional<std::size_t> chunk_chars);

// The entry of piece `index` of a text stored under `base`: the base itself for
// the first piece, then "<base>.1", "<base>.2", ….
std::string chunk_entry_name(std::string_view base, std::size_t index);

// The entry of the `number`-th text kept aside (from 1) under `base`: the base
// itself, then "<base>-2", "<base>-3", …; a dash, since ".N" names a piece.
std::string numbered_entry_name(std::string_view base, std::size_t number);

}  // namespace vrk::secrets
