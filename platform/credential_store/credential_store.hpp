// The operating system's credential store as the secret vault sees it: named
// entries of text read, written and deleted one by one, under the application's
// service. Knows nothing of the vault's layout or of the domain's errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace vrk::platform {

// A failure of the store, in a Russian sentence the vault passes on to the user.
struct CredentialFailure {
    std::string message;
    // No store answers at all (none installed or running), as opposed to one
    // that refused: the user has something to install or start.
    bool no_store = false;
};

// The entry is not there: no failure, just nothing to read or delete.
struct CredentialMissing {};
struct CredentialDeleted {};

using CredentialRead = std::variant<std::string, CredentialMissing, CredentialFailure>;
using CredentialRemoval = std::variant<CredentialDeleted, CredentialMissing, CredentialFailure>;

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    virtual CredentialRead read(const std::string& name) = 0;
    // Creates the entry or replaces its secret.
    virtual std::optional<CredentialFailure> write(const std::string& name, const std::string& secret) = 0;
    virtual CredentialRemoval remove(const std::string& name) = 0;

    // How many characters one entry may hold of a longer text that is cut into
    // consecutive entries; nothing when one entry holds a text of any length.
    virtual std::optional<std::size_t> chunk_chars() const = 0;
};

}  // namespace vrk::platform
