// The credential store of a Linux desktop: the Secret Service (gnome-keyring,
// KeePassXC and the like) reached over the session bus through libsecret.
// One item per entry; an item holds a text of any length, so a long text is
// never cut. There is no fallback: without a Secret Service every call fails.
#pragma once

#include <optional>
#include <string>

#include "platform/credential_store/credential_store.hpp"

namespace vrk::platform {

class SecretServiceStore final : public CredentialStore {
public:
    // Entries live under `service` (the application's identifier by default).
    explicit SecretServiceStore(std::string service);

    CredentialRead read(const std::string& name) override;
    std::optional<CredentialFailure> write(const std::string& name, const std::string& secret) override;
    CredentialRemoval remove(const std::string& name) override;
    std::optional<std::size_t> chunk_chars() const override { return std::nullopt; }

    // Drops the process's connection to the Secret Service so that the next
    // call connects anew, to whatever session bus the environment names then.
    static void release_connection();

private:
    std::string service_;
};

}  // namespace vrk::platform
