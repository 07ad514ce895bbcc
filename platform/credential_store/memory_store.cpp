/*
 * Keeps the entries in a map and imitates the refusals of a real store. Each public method holds
 * the one mutex for its whole run; read, write and remove count themselves before anything can
 * refuse them, so failed calls show up in counts() too. The entries are touched only after the
 * checks pass, so a failed write or removal leaves them as they were.
 */
#include "platform/credential_store/memory_store.hpp"

namespace vrk::platform {
namespace {

// The length of a UTF-8 text in UTF-16 code units: a character beyond the
// Basic Multilingual Plane (a four-byte sequence) takes two.
std::size_t utf16_units(const std::string& text) {
    // Continuation bytes are skipped and each character is counted at its lead byte: "aя😀" is 1 +
    // 2 + 4 = 7 bytes but 1 + 1 + 2 = 4 units.
    std::size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

// Reads failures_ without locking, so the caller must already hold mutex_; locking it again here
// would deadlock, as it is not recursive. A name of 513 bytes passes and one of 514 is refused.
// Planted failures match the operation and the name together, so a failing read leaves writes to
// that entry working.
std::optional<CredentialFailure> MemoryCredentialStore::refusal(Operation operation, const std::string& name) const {
    // Opening an entry fails, whatever is then done with it, when the name is too long.
    if (name.size() > kMaxNameBytes)
        return CredentialFailure{"имя записи длиннее " + std::to_string(kMaxNameBytes) + " байт (" +
                                 std::to_string(name.size()) + ")"};
    if (auto it = failures_.find({operation, name}); it != failures_.end()) return CredentialFailure{it->second};
    return std::nullopt;
}

CredentialRead MemoryCredentialStore::read(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++counts_.reads;
    if (auto failure = refusal(Operation::Read, name)) return *failure;
    auto it = entries_.find(name);
    if (it == entries_.end()) return CredentialMissing{};
    return it->second;
}

std::optional<CredentialFailure> MemoryCredentialStore::write(const std::string& name, const std::string& secret) {
    std::lock_guard lock(mutex_);
    ++counts_.writes;
    if (auto failure = refusal(Operation::Write, name)) return failure;
    // Exactly 1280 units still fit. The message gives the limit in bytes, two per unit: 2560.
    if (utf16_units(secret) > kMaxSecretUnits)
        return CredentialFailure{"секрет записи «" + name + "» длиннее " + std::to_string(kMaxSecretUnits * 2) +
                                 " байт"};
    entries_[name] = secret;
    return std::nullopt;
}

CredentialRemoval MemoryCredentialStore::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++counts_.removals;
    if (auto failure = refusal(Operation::Remove, name)) return *failure;
    if (entries_.erase(name) == 0) return CredentialMissing{};
    return CredentialDeleted{};
}

// A second call for the same operation and name replaces the message.
void MemoryCredentialStore::fail_on(Operation operation, const std::string& name, std::string message) {
    std::lock_guard lock(mutex_);
    failures_[{operation, name}] = std::move(message);
}

void MemoryCredentialStore::stop_failing() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

std::map<std::string, std::string> MemoryCredentialStore::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

MemoryCredentialStore::Counts MemoryCredentialStore::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

}  // namespace vrk::platform
