// The process's short memory of shared folders the user deleted: for 900
// seconds a synchronisation run skips such a folder, because the server may
// still list it for a while. Nothing of it is stored.
#pragma once

#include <chrono>
#include <string_view>

namespace vrk::sync {

using MonotonicTime = std::chrono::steady_clock::time_point;

// Records the folder key as deleted now; entries 900 seconds old or older are
// dropped on the way.
void mark_folder_deleted(std::string_view key, MonotonicTime now = std::chrono::steady_clock::now());

// Forgets the key: a folder the user has just created again under the same
// name is synchronised at once.
void forget_folder_deleted(std::string_view key);

// Whether this exact key was recorded less than 900 seconds ago.
bool was_folder_deleted(std::string_view key, MonotonicTime now = std::chrono::steady_clock::now());

}  // namespace vrk::sync
