#include "app/secrets/vault.hpp"

#include <variant>

#include "core/log/module_log.hpp"
#include "platform/credential_store/secret_service_store.hpp"
#include "platform/data_folder.hpp"

namespace vrk::secrets {
namespace {

constexpr const char* kVaultEntry = "vault";

using platform::CredentialFailure;
using platform::CredentialMissing;

// The vault's own pieces and the kept-aside text are never read or deleted as a
// key's older separate entry, whatever key a caller names.
bool is_vault_entry(const std::string& name) { return name == kVaultEntry || name.starts_with("vault."); }

CoreError store_error(const CredentialFailure& failure) { return CoreError::auth(failure.message); }

}  // namespace

Vault::Vault(std::shared_ptr<platform::CredentialStore> store) : store_(std::move(store)) {}

Result<std::unique_lock<std::mutex>> Vault::lock() {
    std::unique_lock guard(mutex_);
    if (auto failure = load()) return store_error(*failure);
    return guard;
}

std::optional<CredentialFailure> Vault::unavailable() {
    std::lock_guard guard(mutex_);
    return load();
}

std::optional<CredentialFailure> Vault::load() {
    if (cache_) return std::nullopt;
    std::string text;
    for (std::size_t i = 0;; ++i) {
        auto piece = store_->read(chunk_entry_name(kVaultEntry, i));
        if (auto* read = std::get_if<std::string>(&piece)) {
            text += *read;
            continue;
        }
        if (std::holds_alternative<CredentialMissing>(piece)) break;
        return std::get<CredentialFailure>(std::move(piece));
    }
    persisted_ = text;
    if (auto map = read_vault_text(text)) {
        cache_ = std::move(*map);
        return std::nullopt;
    }
    // A write cut short between two pieces (the process ended, or the old
    // pieces could not be put back) leaves such a text. It still holds the
    // secrets, so it is kept until the next write sets it aside; until then
    // the vault reads as empty.
    log::module_logger("vault")->warn("хранилище секретов не читается ({} байт) — до первой записи ключи в нём недоступны",
                                      text.size());
    cache_ = VaultMap{};
    unreadable_ = std::move(text);
    return std::nullopt;
}

Status Vault::write_pieces(const std::string& base, const std::string& text) {
    const auto pieces = cut_into_chunks(text, store_->chunk_chars());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (auto failure = store_->write(chunk_entry_name(base, i), pieces[i])) {
            if (base == kVaultEntry) restore_pieces(i);
            return store_error(*failure);
        }
    // Pieces of a longer earlier text; the run ends at the first missing one.
    for (std::size_t k = pieces.size();; ++k) {
        auto removal = store_->remove(chunk_entry_name(base, k));
        if (std::holds_alternative<CredentialMissing>(removal)) break;
        if (auto* failure = std::get_if<CredentialFailure>(&removal)) {
            if (base == kVaultEntry) restore_pieces(k);
            return store_error(*failure);
        }
    }
    if (base == kVaultEntry) persisted_ = text;
    return {};
}

void Vault::restore_pieces(std::size_t touched) {
    // The first `touched` entries hold the new text (or were deleted) and the
    // rest the old one; such a mix may not read at all. Put the old text's pieces
    // back and remove new ones beyond its end, so the store keeps its last text.
    const auto old_pieces = cut_into_chunks(persisted_, store_->chunk_chars());
    const std::size_t old_count = persisted_.empty() ? 0 : old_pieces.size();
    for (std::size_t i = 0; i < touched; ++i) {
        const std::string name = chunk_entry_name(kVaultEntry, i);
        const bool restored = i < old_count ? !store_->write(name, old_pieces[i]).has_value()
                                            : !std::holds_alternative<CredentialFailure>(store_->remove(name));
        if (!restored) return;
    }
}

Result<std::string> Vault::free_set_aside_entry() {
    // An earlier unreadable text may still be the only copy of some secrets.
    for (std::size_t number = 1;; ++number) {
        std::string name = numbered_entry_name(kSetAsideEntry, number);
        auto first_piece = store_->read(name);
        if (std::holds_alternative<CredentialMissing>(first_piece)) return name;
        if (auto* failure = std::get_if<CredentialFailure>(&first_piece)) return store_error(*failure);
    }
}

Status Vault::set_aside_unreadable() {
    VRK_TRY_ASSIGN(const std::string entry, free_set_aside_entry());
    VRK_TRY(write_pieces(entry, *unreadable_));
    log::module_logger("vault")->warn("хранилище секретов не читалось ({} байт) — его текст отложен в «{}», запись отменена",
                                      unreadable_->size(), entry);
    unreadable_.reset();
    return CoreError::auth("хранилище секретов было повреждено — его прежнее содержимое сохранено отдельно («" + entry +
                           "»), изменение не записано; повторите действие");
}

platform::CredentialRemoval Vault::remove_separate_entry(const std::string& key) {
    if (is_vault_entry(key)) return CredentialMissing{};
    return store_->remove(key);
}

Status Vault::store() {
    std::lock_guard guard(mutex_);
    if (!cache_) return {};
    // Never write over a text that did not read without keeping it first.
    if (unreadable_) return set_aside_unreadable();
    return write_pieces(kVaultEntry, write_vault_text(*cache_));
}

Result<std::optional<std::string>> Vault::get_text(const std::string& key) {
    {
        VRK_TRY_ASSIGN(auto guard, lock());
        if (auto it = cache_->find(key); it != cache_->end()) return std::optional<std::string>(it->second);
    }
    if (is_vault_entry(key)) return std::optional<std::string>{};
    auto separate = store_->read(key);
    if (std::holds_alternative<CredentialMissing>(separate)) return std::optional<std::string>{};
    if (auto* failure = std::get_if<CredentialFailure>(&separate)) return store_error(*failure);
    std::string text = std::get<std::string>(std::move(separate));
    {
        VRK_TRY_ASSIGN(auto guard, lock());
        (*cache_)[key] = text;
    }
    // Until the vault holds the text, the older entry is its only durable copy.
    VRK_TRY(store());
    (void)remove_separate_entry(key);
    return std::optional<std::string>(std::move(text));
}

Status Vault::put_text(const std::string& key, std::string json_text) {
    {
        VRK_TRY_ASSIGN(auto guard, lock());
        (*cache_)[key] = std::move(json_text);
    }
    VRK_TRY(store());
    (void)remove_separate_entry(key);
    return {};
}

Result<std::optional<std::string>> Vault::insert_text(const std::string& key, std::string json_text) {
    VRK_TRY_ASSIGN(auto guard, lock());
    std::optional<std::string> previous;
    auto [it, inserted] = cache_->try_emplace(key, std::move(json_text));
    if (!inserted) {
        previous = std::move(it->second);
        it->second = std::move(json_text);
    }
    return previous;
}

Status Vault::remove(const std::string& key) {
    bool present = false;
    {
        VRK_TRY_ASSIGN(auto guard, lock());
        present = cache_->erase(key) > 0;
    }
    if (present) VRK_TRY(store());
    auto removal = remove_separate_entry(key);
    if (auto* failure = std::get_if<CredentialFailure>(&removal)) return store_error(*failure);
    return {};
}

Vault& app_vault() {
    static Vault vault(std::make_shared<platform::SecretServiceStore>(platform::kAppIdentifier));
    return vault;
}

std::optional<std::string> saved_passwords_notice(Vault& vault) {
    const auto failure = vault.unavailable();
    if (!failure) return std::nullopt;
    constexpr std::string_view kUnavailable = "Сохранённые пароли недоступны: ";
    if (failure->no_store)
        return std::string(kUnavailable) +
               "не найдена служба паролей (Secret Service). Установите и запустите gnome-keyring или KeePassXC с "
               "включённой службой Secret Service — без неё пароли и входы в почтовые ящики не сохраняются.";
    return std::string(kUnavailable) + failure->message;
}

Result<std::optional<std::string>> vault_get_string(Vault& vault, const std::string& key) {
    VRK_TRY_ASSIGN(std::optional<std::string> text, vault.get_text(key));
    if (!text) return std::optional<std::string>{};
    VRK_TRY_ASSIGN(json::Value value, json::parse_strict(*text));
    if (!value.is_string()) return CoreError::json(json::invalid_type(value, "a string"));
    return std::optional<std::string>(value.get<std::string>());
}

Status vault_put_string(Vault& vault, const std::string& key, std::string_view value) {
    return vault.put_text(key, json::to_json_text(value));
}

}  // namespace vrk::secrets
