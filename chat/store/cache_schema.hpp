// The schema of a mailbox's chat cache: one SQL text per schema version, in
// order. Only the texts live here; running them and "PRAGMA user_version"
// belong to the cache's opening.
#pragma once

#include <string_view>

namespace vrk::chat {

// Number of migrations; "PRAGMA user_version" of an up-to-date cache file.
inline constexpr int kChatCacheVersion = 5;

// The SQL text of migration n (1..kChatCacheVersion), a batch of statements.
// A file stopped at any version must upgrade to the schema of a fresh one, so
// a migration is never edited once shipped.
std::string_view chat_cache_migration_sql(int n);

}  // namespace vrk::chat
