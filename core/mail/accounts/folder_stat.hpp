// FolderStat: one folder of a mailbox as the folder statistics show it — its
// role, its name as the user reads it, and the letters kept here and on the
// server. Counting them is folder_bookkeeping's.
#pragma once

#include <cstdint>
#include <string>

#include "core/mail/letters/mail_rows.hpp"

namespace vrk::json {
class Writer;
}

namespace vrk::mail {

struct FolderStat {
    std::string role;
    std::string name;         // decoded from the wire's modified UTF-7
    std::int64_t stored = 0;  // kept here, letters on their way into the role counted in
    std::int64_t remote = 0;  // the server's total as last seen
    bool operator==(const FolderStat&) const = default;
};

// The stored row with its name decoded; the role stays as stored.
FolderStat folder_stat(const FolderCount& row);

// Keys "role", "name", "stored", "remote".
void write_json(json::Writer& w, const FolderStat& stat);

}  // namespace vrk::mail
