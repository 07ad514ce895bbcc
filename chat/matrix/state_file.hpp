// What a homeserver client keeps between runs in its mailbox's state folder:
// whose state it is, the next batch token and the known rooms with the
// "m.direct" data, in one file, sealed under the session's passphrase when
// there is one. The access token is not in it: the session lives in the vault.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "chat/matrix/client.hpp"
#include "core/error/result.hpp"

namespace vrk::chat::matrix {

inline constexpr std::string_view kStateFileName = "state";

// Writes the client's state into `folder` (created when missing), replacing
// the file whole. Without a session there is nothing to keep and nothing is written.
Status save_client_state(const std::filesystem::path& folder, const std::optional<std::string>& passphrase,
                         const MatrixClient& client);

// Gives the client (its session already restored) the state saved for the
// same user and device: true when it was taken in; false without a file or
// for another session's. A file that cannot be read or opened with the
// passphrase fails; the caller starts afresh with an initial sync.
Result<bool> load_client_state(const std::filesystem::path& folder, const std::optional<std::string>& passphrase,
                               MatrixClient& client);

}  // namespace vrk::chat::matrix
