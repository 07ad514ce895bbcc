// The schema migrations of the main store: one SQL text per schema version, in order.
// Only the texts live here; running them, their transactions and PRAGMA user_version
// belong to the store's opening.
#pragma once

#include <string_view>

namespace vrk::store {

// Number of migrations; PRAGMA user_version of an up-to-date file.
inline constexpr int kSchemaVersion = 57;

// The SQL text of migration n (1..kSchemaVersion): a batch of statements separated by ';'.
// The texts are part of the file format: a file stopped at any version must upgrade
// to the same schema as a fresh one, so a migration is never edited once shipped.
std::string_view migration_sql(int n);

}  // namespace vrk::store
