// A credential store kept in memory that behaves like the Windows credential
// manager: an entry's name and secret have that store's limits, and a long
// text is cut into 1,000-character entries. Serves the tests and any machine
// without a credential store of its own; it keeps nothing after the process.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store/credential_store.hpp"

namespace vrk::platform {

class MemoryCredentialStore final : public CredentialStore {
public:
    // The Windows limits: the user name in UTF-8, the secret in UTF-16 code units.
    static constexpr std::size_t kMaxNameBytes = 513;
    static constexpr std::size_t kMaxSecretUnits = 1280;
    static constexpr std::size_t kChunkChars = 1000;

    enum class Operation { Read, Write, Remove };

    CredentialRead read(const std::string& name) override;
    std::optional<CredentialFailure> write(const std::string& name, const std::string& secret) override;
    CredentialRemoval remove(const std::string& name) override;
    std::optional<std::size_t> chunk_chars() const override { return kChunkChars; }

    // Makes every later `operation` on the entry `name` fail with `message`,
    // as a denied access or a lost logon session would.
    void fail_on(Operation operation, const std::string& name, std::string message = "доступ запрещён");
    void stop_failing();

    // What the store holds now, and how often it was asked.
    std::map<std::string, std::string> entries() const;
    struct Counts {
        std::size_t reads = 0;
        std::size_t writes = 0;
        std::size_t removals = 0;
    };
    Counts counts() const;

private:
    std::optional<CredentialFailure> refusal(Operation operation, const std::string& name) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> entries_;
    std::map<std::pair<Operation, std::string>, std::string> failures_;
    Counts counts_;
};

}  // namespace vrk::platform
