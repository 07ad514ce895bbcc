// Keeping a mailbox's organisation directory in the store: its rows are
// replaced as a whole by the latest answer of its organisation. One row per
// address across all mailboxes; reading the rows is directory_rows.hpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error/result.hpp"
#include "core/persons/org_directory.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::persons {

// In one transaction: the account's rows go, then, unless the directory's
// source is empty, every person (main row and one row per further address)
// and every service whose address holds "@" is written, stamped with `now`
// (Unix seconds). A person's main address or a service takes over a row of
// the same address, whichever account wrote it; a further address never
// does. Answers the main person rows and service rows written.
Result<std::uint64_t> replace_directory(store::Store& store, std::string_view account_id,
                                        const Directory& directory, std::int64_t now);

}  // namespace vrk::persons
