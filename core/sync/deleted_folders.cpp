/*
 * Keeps one process-wide list of folder keys with their deletion times, guarded by a mutex that
 * all three functions hold for their whole scan. Expiry is lazy: marking a key purges the old
 * entries, while a lookup merely ignores them.
 */
#include "core/sync/deleted_folders.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vrk::sync {
namespace {

constexpr auto kRemembered = std::chrono::seconds(900);

struct DeletedFolders {
    std::mutex mutex;
    std::vector<std::pair<std::string, MonotonicTime>> entries;
};

DeletedFolders& deleted_folders() {
    // Built on first use; C++ guarantees a single construction even when threads arrive together.
    static DeletedFolders list;
    return list;
}

// An entry stamped ahead of `now` counts as fresh rather than as old.
bool expired(MonotonicTime stamped, MonotonicTime now) { return stamped <= now && now - stamped >= kRemembered; }

}  // namespace

void mark_folder_deleted(std::string_view key, MonotonicTime now) {
    auto& list = deleted_folders();
    std::lock_guard lock(list.mutex);
    std::erase_if(list.entries, [&](const auto& entry) { return expired(entry.second, now); });
    // A key marked twice has two entries: a lookup needs just one fresh match, and forgetting
    // erases them all.
    list.entries.emplace_back(std::string(key), now);
}

void forget_folder_deleted(std::string_view key) {
    auto& list = deleted_folders();
    std::lock_guard lock(list.mutex);
    std::erase_if(list.entries, [&](const auto& entry) { return entry.first == key; });
}

bool was_folder_deleted(std::string_view key, MonotonicTime now) {
    auto& list = deleted_folders();
    std::lock_guard lock(list.mutex);
    return std::any_of(list.entries.begin(), list.entries.end(),
                       [&](const auto& entry) { return entry.first == key && !expired(entry.second, now); });
}

}  // namespace vrk::sync
