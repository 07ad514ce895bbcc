// The secret vault: one map of keys to the JSON texts of stored values, kept in
// the credential store and cached after its first read. Every record with a
// secret in it reaches the credential store only through this class.
// Not here: the records' own forms (their files beside this one).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/secrets/vault_text.hpp"
#include "core/error/result.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "platform/credential_store/credential_store.hpp"

namespace vrk::secrets {

// Where a vault text that could not be read is kept aside before anything
// overwrites it ("vault.bad", "vault.bad.1", … like the vault's own pieces);
// a later one goes beside it, numbered (`set_aside_entry_name`).
inline constexpr const char* kSetAsideEntry = "vault.bad";

class Vault {
public:
    explicit Vault(std::shared_ptr<platform::CredentialStore> store);
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;

    // The JSON text under `key`, or nothing. A key kept by an older version in
    // an entry of its own is moved into the vault on its first read.
    Result<std::optional<std::string>> get_text(const std::string& key);
    // Replaces the key's text, writes the vault back and deletes the key's older
    // entry. A failed write keeps the new text for later reads of this process.
    Status put_text(const std::string& key, std::string json_text);
    // Puts the text into the cached map only and gives the key's earlier text;
    // for a caller that composes a migration and then calls `store`.
    Result<std::optional<std::string>> insert_text(const std::string& key, std::string json_text);
    // Writes the cached map back to the credential store and deletes surplus pieces.
    Status store();
    // Removes the key from the vault and its older entry from the credential store.
    Status remove(const std::string& key);
    // Whether the credential store can be read: nothing, or why not. Loads the
    // vault when it is not loaded yet; a failure is tried again next time.
    std::optional<platform::CredentialFailure> unavailable();

    // Typed reading and writing of a record with a JSON form.
    template <class T>
    Result<std::optional<T>> get(const std::string& key, Result<T> (*read)(std::string_view)) {
        VRK_TRY_ASSIGN(std::optional<std::string> text, get_text(key));
        if (!text) return std::optional<T>{};
        VRK_TRY_ASSIGN(T value, read(*text));
        return std::optional<T>(std::move(value));
    }
    template <json::Record T>
    Result<std::optional<T>> get(const std::string& key) {
        return get<T>(key, [](std::string_view text) { return json::read_record<T>(text); });
    }
    template <class T>
    Status put(const std::string& key, const T& value) {
        return put_text(key, json::to_json_text(value));
    }

private:
    // Takes the mutex and loads the cache when it is absent.
    Result<std::unique_lock<std::mutex>> lock();
    // Under the mutex: loads the cache when it is absent; nothing, or the store's failure.
    std::optional<platform::CredentialFailure> load();
    Status write_pieces(const std::string& base, const std::string& text);
    void restore_pieces(std::size_t touched);
    Status set_aside_unreadable();
    Result<std::string> free_set_aside_entry();
    // Deletes an older separate entry; whether that matters is the caller's choice.
    platform::CredentialRemoval remove_separate_entry(const std::string& key);

    std::shared_ptr<platform::CredentialStore> store_;
    std::mutex mutex_;
    std::optional<VaultMap> cache_;
    // The text of a vault that did not read, until it has been kept aside.
    std::optional<std::string> unreadable_;
    // The vault text the credential store holds, as last read or written.
    std::string persisted_;
};

// The vault of this process, on the desktop's Secret Service.
Vault& app_vault();

// What the page tells the user at start when saved passwords cannot be read,
// with what to install or start; nothing when they can.
std::optional<std::string> saved_passwords_notice(Vault& vault);

// A plain text value ("caldav:", "carddav:" keys and "yandex_speech"), stored as
// its JSON string literal.
Result<std::optional<std::string>> vault_get_string(Vault& vault, const std::string& key);
Status vault_put_string(Vault& vault, const std::string& key, std::string_view value);

}  // namespace vrk::secrets
